// SPDX-License-Identifier: MIT
// The game controller's rules without SDL: the stick's sectors with their dead zone and hysteresis, the
// enable button and re-arming, the buttons, and the texts the status line shows.
#include "pad/PadRules.h"
#include "pad/PadTexts.h"
#include "pad/StickSector.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

// Feeds stick positions, button events and trigger travel into the controller rules and compares
// the answers as short texts such as "walk Fwd" or "halt". The sector tests call CStickSector
// directly, with angles and distances chosen just either side of its limits. The rules tests
// replay lists of steps on one CPadRules object, whose state carries over from step to step, so
// the order within a list is what is being tested. The text tests call plain functions and compare
// whole strings.
constexpr std::array<const char*, kWalkMotionCount> kWalkNames = {"Fwd", "Bwd", "FL",   "FR",
                                                                  "BL",  "BR",  "Left", "Right"};

std::string Name(WalkMotion motion) {
    // The enumerator's value is the index, so the names must stay in the order in which WalkMotion
    // declares its motions.
    return kWalkNames[static_cast<std::size_t>(motion)];
}

std::string Name(std::optional<WalkMotion> motion) {
    return motion ? Name(*motion) : "none";
}

// A request as the tables write it.
std::string Written(const PadRequest& request) {
    // One overload for each kind of request: std::visit does not compile if an alternative of the
    // variant has none, so a new kind must get its text here.
    struct {
        // No request gives an empty text, which the table test leaves out of its list.
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(WalkMotion motion) const { return "walk " + Name(motion); }
        std::string operator()(PadHalt) const { return "halt"; }
        std::string operator()(PadStop) const { return "stop"; }
        std::string operator()(Posture posture) const {
            // Also indexed by enumerator value. A missing name would leave a null pointer at the
            // end of the array, while one too many would not compile.
            constexpr std::array<const char*, kPostureCount> names = {"Stand", "Sit", "Lie"};
            return std::string("pose ") + names[static_cast<std::size_t>(posture)];
        }
        std::string operator()(Kick kick) const {
            // Kicks other than the two paws share one text, which no table expects, so such a kick
            // from a trigger shows up as a mismatch.
            return kick == Kick::PawLeft ? "kick PawL" : kick == Kick::PawRight ? "kick PawR" : "kick other";
        }
        std::string operator()(HeadMove move) const {
            // Row by row from the upper left to the lower right, matching the numbering of
            // HeadMove.
            constexpr std::array<const char*, kHeadMoveCount> names = {
                "UL", "Up", "UR", "Left", "Centre", "Right", "DL", "Down", "DR"};
            return std::string("look ") + names[static_cast<std::size_t>(move)];
        }
    } write;
    return std::visit(write, request);
}

// Angles run counter-clockwise from the right, so 90 is straight up and positive y is forward. The
// default radius lies well outside the dead zone and leaves the angle as the one thing that
// varies.
StickPosition AtAngle(double degrees, double radius = 0.9) {
    const double radians = degrees * std::numbers::pi / 180;
    return {radius * std::cos(radians), radius * std::sin(radians)};
}

// ---- Stick sectors ----

struct FreshSectorCase {
    const char* name;
    StickPosition position;
    // The short name of the motion, or "none" when the stick gives no direction.
    const char* sector;
};

class FreshSector : public testing::TestWithParam<FreshSectorCase> {};

TEST_P(FreshSector, PicksTheMotionOfItsDirection) {
    // A new object has no earlier sector to hold on to, so the plain borders apply here, without
    // the hysteresis.
    CStickSector sector;
    EXPECT_EQ(Name(sector.Update(GetParam().position)), GetParam().sector);
}

// Sectors are 45° wide and centred on the eight directions, so up right ends at 67.5°: 66.5° is
// still FR and 68.5° is Fwd. The two positions at 179° and -179° lie either side of the jump in
// the angle's sign and must both be Left. A corner of a square gate has length 1.41, and a radius
// above 1 still counts.
INSTANTIATE_TEST_SUITE_P(
    Positions, FreshSector,
    testing::Values(FreshSectorCase{"up", {0, 1}, "Fwd"}, FreshSectorCase{"down", {0, -1}, "Bwd"},
                    FreshSectorCase{"up left", {-0.7, 0.7}, "FL"},
                    FreshSectorCase{"up right", {0.7, 0.7}, "FR"},
                    FreshSectorCase{"down left", {-0.7, -0.7}, "BL"},
                    FreshSectorCase{"down right", {0.7, -0.7}, "BR"},
                    FreshSectorCase{"left", {-1, 0}, "Left"}, FreshSectorCase{"right", {1, 0}, "Right"},
                    FreshSectorCase{"centre", {0, 0}, "none"},
                    FreshSectorCase{"just inside the dead zone", {0, 0.34}, "none"},
                    FreshSectorCase{"just past the dead zone", {0, 0.36}, "Fwd"},
                    FreshSectorCase{"a corner of a square gate", {-1, -1}, "BL"},
                    FreshSectorCase{"one degree short of up right's border", AtAngle(66.5), "FR"},
                    FreshSectorCase{"one degree past it", AtAngle(68.5), "Fwd"},
                    FreshSectorCase{"just below left", AtAngle(-179), "Left"},
                    FreshSectorCase{"just above left", AtAngle(179), "Left"}),
    NameFrom<&FreshSectorCase::name>());

TEST(StickSector, ANeighbourTakesOverOnlyTenDegreesPastTheBorder) {
    CStickSector sector;
    // Fwd has to be the current sector first, since the margin protects whichever sector was
    // chosen last.
    ASSERT_EQ(Name(sector.Update(AtAngle(90))), "Fwd");
    EXPECT_EQ(Name(sector.Update(AtAngle(58))), "Fwd"); // 9.5° past the border at 67.5°
    // Fwd holds down to 57.5°, 10° below the border.
    EXPECT_EQ(Name(sector.Update(AtAngle(57))), "FR");
    // On the way back FR has the same margin and holds up to 77.5°, so 77° keeps it and 78° does
    // not.
    EXPECT_EQ(Name(sector.Update(AtAngle(77))), "FR");
    EXPECT_EQ(Name(sector.Update(AtAngle(78))), "Fwd");
}

// Round once, back to where it started.
TEST(StickSector, ASweepAroundTheCircleGivesEachMotionOnceInTurn) {
    for (const int step : {1, -1}) {
        CStickSector sector;
        std::vector<std::string> seen;
        std::optional<WalkMotion> last;
        // Takes in both ends: 90° to 450° one way and 90° to -270° the other. The sine and cosine
        // make angles outside one turn harmless.
        for (int degrees = 90; degrees != 90 + step * 361; degrees += step) {
            const std::optional<WalkMotion> now = sector.Update(AtAngle(degrees));
            // Starting from no motion puts the first Fwd on the list. A moment without a sector
            // would be listed as "none" and fail the comparison.
            if (now != last)
                seen.push_back(Name(now));
            last = now;
        }
        // Nine entries for eight motions, as the sweep ends in the sector where it began.
        const std::vector<std::string> counterClockwise = {"Fwd", "FL",    "Left", "BL", "Bwd",
                                                           "BR",  "Right", "FR",   "Fwd"};
        const std::vector<std::string> clockwise = {"Fwd", "FR",   "Right", "BR", "Bwd",
                                                    "BL",  "Left", "FL",    "Fwd"};
        EXPECT_EQ(seen, step > 0 ? counterClockwise : clockwise);
    }
}

TEST(StickSector, JitterOnABorderKeepsTheSector) {
    for (const double border : {22.5, 67.5, 112.5, 157.5, -157.5, -112.5, -67.5, -22.5}) {
        CStickSector sector;
        // One degree past the border settles the sector, and the wobble then crosses that border
        // again and again.
        const std::optional<WalkMotion> first = sector.Update(AtAngle(border + 1));
        for (int i = 0; i < 50; ++i) {
            // The sign alternates and the size runs from 0 to 8: i = 8 gives -8° and i = 17 gives
            // +8°, both short of the 10° a neighbour needs.
            const double wobble = (i % 2 == 0 ? -1 : 1) * (i % 9); // up to 8° either side
            // The radius varies too, from 0.50 to 0.56, which stays outside the dead zone and must
            // not matter.
            EXPECT_EQ(sector.Update(AtAngle(border + wobble, 0.5 + 0.01 * (i % 7))), first)
                << border << " " << i;
        }
    }
}

TEST(StickSector, AWalkingStickStopsOnlyWellInsideTheDeadZone) {
    CStickSector sector;
    ASSERT_EQ(Name(sector.Update({0, 0.5})), "Fwd");
    // 0.33 is too little to start walking but enough to go on. The limit for stopping lies between
    // 0.31 and 0.29, below the one for starting.
    EXPECT_EQ(Name(sector.Update({0, 0.33})), "Fwd");
    EXPECT_EQ(Name(sector.Update({0, 0.31})), "Fwd");
    EXPECT_EQ(Name(sector.Update({0, 0.29})), "none");
    // The same 0.33 as before now gives nothing, because the stick has stopped and has to pass the
    // outer limit again.
    EXPECT_EQ(Name(sector.Update({0, 0.33})), "none");
    EXPECT_EQ(Name(sector.Update({0, 0.36})), "Fwd");
}

// ---- Enable, re-arming and the buttons ----

using Step = std::function<PadRequest(CPadRules&)>;

Step Stick(double x, double y) {
    // Captured by value, since the arguments are gone by the time the table is played.
    return [=](CPadRules& rules) {
        return rules.Stick({x, y});
    };
}
const Step kUp = Stick(0, 1);
const Step kDown = Stick(0, -1);
const Step kUpLeft = Stick(-0.7, 0.7);
const Step kLeft = Stick(-1, 0);
const Step kCentre = Stick(0, 0);
// About 0.11 from the middle. It re-arms the stick just as an exact centre does, which real sticks
// seldom reach.
const Step kNudge = Stick(0.05, -0.1); // inside the dead zone

Step Press(PadButton button) {
    return [=](CPadRules& rules) {
        return rules.Button(button, true);
    };
}
Step Release(PadButton button) {
    return [=](CPadRules& rules) {
        return rules.Button(button, false);
    };
}
const Step kEnable = Press(PadButton::Enable);
const Step kDisable = Release(PadButton::Enable);
// Travel is the position of the trigger, not a press: the rules themselves decide when it counts
// as pulled or let go.
Step Trigger(PadTrigger trigger, double travel) {
    return [=](CPadRules& rules) {
        return rules.Trigger(trigger, travel);
    };
}
// Stands for a window of the program gaining or losing the focus.
Step Active(bool active) {
    return [=](CPadRules& rules) {
        return rules.SetActive(active);
    };
}
// The snapshot holds where the stick is and whether enable is down at the moment the pad appears,
// since neither need send an event then.
Step Attach(PadSnapshot snapshot) {
    return [=](CPadRules& rules) {
        return rules.Attach(snapshot);
    };
}
const Step kDetach = [](CPadRules& rules) {
    return rules.Detach();
};

struct RulesCase {
    const char* name;
    // Played in order on the same object, so each step starts from the state the earlier ones
    // left.
    std::vector<Step> steps; // after a pad came, centred, with a window of the program active
    std::vector<std::string> requests;
};

class PadRulesTable : public testing::TestWithParam<RulesCase> {};

TEST_P(PadRulesTable, AsksTheDriveOwnerForWhatTheRulesSay) {
    CPadRules rules;
    rules.SetActive(true);
    // An empty snapshot is a centred stick with enable up. Whatever these two calls return is not
    // recorded, so the list starts with the case's own steps.
    rules.Attach({});
    std::vector<std::string> requests;
    for (const Step& step : GetParam().steps)
        if (const std::string text = Written(step(rules)); !text.empty())
            requests.push_back(text);
    EXPECT_EQ(requests, GetParam().requests);
}

// A stick deflected when enable goes down, or when pad or focus returns, stays unarmed until
// centred: in up, enable, down, left, nudge, left, only the last step walks. Stopping is asked for
// once, and not at all if nothing was walking. A trigger fires again only after being let go far
// enough: 0.6 kicks, 1.0, 0.4 and 0.6 do nothing, 0.1 releases it, and 0.7 kicks again. One pulled
// before enable is used up. South stops the robot even without enable or focus.
INSTANTIATE_TEST_SUITE_P(
    Sequences, PadRulesTable,
    testing::Values(
        RulesCase{"the stick without enable does nothing", {kUp, kLeft, kCentre}, {}},
        RulesCase{"enable held walks and centring stops",
                  {kEnable, kUp, kUpLeft, kLeft, kCentre},
                  {"walk Fwd", "walk FL", "walk Left", "halt"}},
        RulesCase{"the same sector again sends nothing",
                  {kEnable, kUp, Stick(0.1, 0.9), Stick(0, 0.6)},
                  {"walk Fwd"}},
        RulesCase{"enable released while walking stops once",
                  {kEnable, kUp, kDisable, kDown, kCentre, kDisable},
                  {"walk Fwd", "halt"}},
        RulesCase{"enable pressed with the stick held waits for the centre",
                  {kUp, kEnable, kDown, kLeft, kNudge, kLeft},
                  {"walk Left"}},
        RulesCase{"enable pressed again waits for the centre too",
                  {kEnable, kUp, kDisable, kEnable, kUp, kDown, kCentre, kDown},
                  {"walk Fwd", "halt", "walk Bwd"}},
        RulesCase{
            "unplugged while walking stops once", {kEnable, kUp, kDetach, kDetach}, {"walk Fwd", "halt"}},
        RulesCase{
            "unplugged while still sends nothing", {kEnable, kUp, kCentre, kDetach}, {"walk Fwd", "halt"}},
        RulesCase{"back deflected with enable held waits for the centre",
                  {kDetach, Attach({{0, 1}, true}), kUp, kDown, kCentre, kDown},
                  {"walk Bwd"}},
        RulesCase{
            "back centred with enable held drives", {kDetach, Attach({{0, 0}, true}), kUp}, {"walk Fwd"}},
        RulesCase{"a pad gone acts on nothing", {kEnable, kDetach, kUp, Press(PadButton::North)}, {}},
        RulesCase{"stop without enable", {Press(PadButton::South), Release(PadButton::South)}, {"stop"}},
        RulesCase{"stop while walking spends the stick until it is centred",
                  {kEnable, kUp, Press(PadButton::South), kUpLeft, kLeft, kCentre, kLeft},
                  {"walk Fwd", "stop", "walk Left"}},
        RulesCase{"stop with the stick centred leaves it armed",
                  {kEnable, Press(PadButton::South), kUp},
                  {"stop", "walk Fwd"}},
        RulesCase{"postures need enable",
                  {Press(PadButton::West), kEnable, Press(PadButton::West), Press(PadButton::North),
                   Press(PadButton::East), Release(PadButton::East)},
                  {"pose Stand", "pose Sit", "pose Lie"}},
        RulesCase{"the d-pad looks with enable held",
                  {Press(PadButton::DpadUp), kEnable, Press(PadButton::DpadUp), Press(PadButton::DpadDown),
                   Press(PadButton::DpadLeft), Press(PadButton::DpadRight)},
                  {"look Up", "look Down", "look Left", "look Right"}},
        RulesCase{"a trigger kicks once per press",
                  {kEnable, Trigger(PadTrigger::Left, 0.6), Trigger(PadTrigger::Left, 1.0),
                   Trigger(PadTrigger::Left, 0.4), Trigger(PadTrigger::Left, 0.6),
                   Trigger(PadTrigger::Left, 0.1), Trigger(PadTrigger::Left, 0.7),
                   Trigger(PadTrigger::Right, 0.8)},
                  {"kick PawL", "kick PawL", "kick PawR"}},
        RulesCase{"a trigger pulled without enable is spent",
                  {Trigger(PadTrigger::Right, 0.9), kEnable, Trigger(PadTrigger::Right, 1.0)},
                  {}},
        RulesCase{"a posture while walking keeps the stick's sector",
                  {kEnable, kUp, Press(PadButton::North), kUp, kLeft, kCentre},
                  {"walk Fwd", "pose Sit", "walk Left", "halt"}},
        RulesCase{"focus lost while walking stops once",
                  {kEnable, kUp, Active(false), Active(false), kDown, Press(PadButton::North)},
                  {"walk Fwd", "halt"}},
        RulesCase{"focus back with the stick held waits for the centre",
                  {kEnable, kUp, Active(false), Active(true), kUp, kDown, kCentre, kDown},
                  {"walk Fwd", "halt", "walk Bwd"}},
        RulesCase{"focus back with the stick centred drives",
                  {kEnable, Active(false), Active(true), kUp},
                  {"walk Fwd"}},
        RulesCase{"without the focus only stop acts",
                  {kEnable, Active(false), kCentre, kUp, Press(PadButton::West), Trigger(PadTrigger::Left, 1),
                   Press(PadButton::South)},
                  {"stop"}}),
    NameFrom<&RulesCase::name>());

TEST(PadRules, TheStateTheStatusLineShows) {
    CPadRules rules;
    rules.SetActive(true);
    // The pad arrives with the stick already up and enable not held.
    rules.Attach({{0, 1}, false});
    EXPECT_FALSE(rules.EnableHeld());
    rules.Button(PadButton::Enable, true);
    EXPECT_TRUE(rules.EnableHeld());
    // Enable is down but the stick has not been centred since, so the status line has two separate
    // facts to show.
    EXPECT_FALSE(rules.Armed());
    rules.Stick({0, 0});
    EXPECT_TRUE(rules.Armed());
    rules.Detach();
    EXPECT_FALSE(rules.Attached());
    // No release event came before the pad went away, so Detach itself has to forget the held
    // button.
    EXPECT_FALSE(rules.EnableHeld());
}

// ---- Texts ----

TEST(PadTexts, TheStatusLineNamesThePadAndWhatItWaitsFor) {
    // The family picks the button's label and the state picks the ending, while the name is shown
    // as given.
    EXPECT_EQ(PadStatusText("Xbox Wireless Controller", PadFamily::Xbox, PadState::Waiting),
              "Pad: Xbox Wireless Controller \u2014 hold LB to drive");
    EXPECT_EQ(PadStatusText("DualSense Wireless Controller", PadFamily::PlayStation, PadState::Waiting),
              "Pad: DualSense Wireless Controller \u2014 hold L1 to drive");
    // While the stick must be centred the text names no button, as enable is already held.
    EXPECT_EQ(PadStatusText("Pro Controller", PadFamily::Nintendo, PadState::Centring),
              "Pad: Pro Controller \u2014 centre the stick to drive");
    EXPECT_EQ(PadStatusText("Pro Controller", PadFamily::Nintendo, PadState::Driving),
              "Pad: Pro Controller \u2014 driving");
}

TEST(PadTexts, TheTooltipNamesTheButtonsAsThePadLabelsThem) {
    EXPECT_EQ(
        PadTooltipText(PadFamily::Xbox),
        "Hold LB to drive: the left stick walks and turns, X Stand, Y Sit, B Lie, LT and RT kick (Soccer "
        "panel), the d-pad moves the head (Complex panel). A stops at any time.");
    // The places on the pad stay the same and only the letters change: the left button stands the
    // robot up and is X on Xbox but Y here, and the bottom one that stops it is A there and B
    // here.
    EXPECT_EQ(
        PadTooltipText(PadFamily::Nintendo),
        "Hold L to drive: the left stick walks and turns, Y Stand, X Sit, A Lie, ZL and ZR kick (Soccer "
        "panel), the d-pad moves the head (Complex panel). B stops at any time.");
    // An empty wanted name means that no particular pad was asked for, so the text quotes none.
    EXPECT_EQ(NoPadTooltipText(""), "No game controller connected");
    EXPECT_EQ(NoPadTooltipText("8BitDo"), "No game controller named \"8BitDo\" connected");
    EXPECT_EQ(PadFailedTooltipText("No such device"), "Game controllers unavailable: No such device");
    // A long reason is cut to 200 characters after the 30 of the prefix, which keeps the tooltip
    // at 230.
    EXPECT_EQ(PadFailedTooltipText(std::string(1000, 'x')).size(),
              std::string("Game controllers unavailable: ").size() + 200);
}

TEST(PadTexts, ADevicesNameIsMadeSafeToShow) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const std::string euro = "\u20ac"; // three bytes
    // Control characters turn into blanks, and blanks at either end are dropped; a name with
    // nothing left becomes "Game controller". The limit counts bytes, not characters: 62 letters
    // and a three-byte euro sign would make 65, so the sign goes as a whole rather than leaving
    // broken UTF-8.
    const Case cases[] = {
        {"Xbox Wireless Controller", "Xbox Wireless Controller"},
        {"  Pad\twith\ncontrols\x7f ", "Pad with controls"},
        {"", "Game controller"},
        {"\x01\x02", "Game controller"},
        {std::string(100, 'a'), std::string(kPadNameSize, 'a')},
        // A character that would cross the limit is left out whole.
        {std::string(62, 'b') + euro, std::string(62, 'b')},
        {[&] {
             std::string many;
             for (int i = 0; i < 30; ++i) // 21 fit in 63 bytes
                 many += euro;
             return many;
         }(),
         [&] {
             // 21 signs take 63 bytes, and one more would end at 66.
             std::string fit;
             for (int i = 0; i < 21; ++i)
                 fit += euro;
             return fit;
         }()},
    };
    // The raw name is added to a failure, since the cases share one line and could not be told
    // apart otherwise.
    for (const Case& c : cases)
        EXPECT_EQ(CleanPadName(c.name), c.shown) << c.name;
}

TEST(PadTexts, TheSettingsPickAPadByAPartOfItsName) {
    // With nothing set, any pad will do.
    EXPECT_TRUE(PadNameMatches("Xbox Wireless Controller", ""));
    // Upper and lower case are treated alike.
    EXPECT_TRUE(PadNameMatches("Xbox Wireless Controller", "xbox"));
    // The part may start anywhere in the name, not just at its beginning.
    EXPECT_TRUE(PadNameMatches("Xbox Wireless Controller", "Wireless Controller"));
    EXPECT_FALSE(PadNameMatches("Xbox Wireless Controller", "DualSense"));
    // The setting must be contained in the pad's name, not the other way round, so a setting
    // longer than the name cannot match.
    EXPECT_FALSE(PadNameMatches("Pad", "Pad 2"));
}

} // namespace
