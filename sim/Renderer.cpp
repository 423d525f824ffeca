// SPDX-License-Identifier: MIT
// The ray caster. Walls and boxes are cast once per horizontal direction; a tilted camera's pixel looks
// along the horizontal direction of a "virtual column" that depends on its row, so each row samples a
// table of directions instead of casting again, and depth tests work on distances along the body's view.
#include "sim/Renderer.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

using Colour = CRoomRenderer::Colour;
using BoxHit = CRoomRenderer::BoxHit;
using Column = CRoomRenderer::Column;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kMaxPitch = 1.0;         // radians; keeps every row's forward share well above zero
constexpr double kDirectionsPerPixel = 1; // table steps for one pixel's width at the picture's centre
constexpr double kLampRadius = 120;

// ---- Geometry shared by the picture and the distance sensor ----

// The stretch of a ray, in units of its direction, that lies between two planes across one axis. A ray
// parallel to them is inside everywhere or nowhere.
struct Span {
    double enter, exit;
};

Span Slab(double origin, double direction, double low, double high) {
    if (direction == 0)
        return origin >= low && origin <= high ? Span{-kInfinity, kInfinity} : Span{kInfinity, -kInfinity};
    const double t0 = (low - origin) / direction, t1 = (high - origin) / direction;
    return t0 > t1 ? Span{t1, t0} : Span{t0, t1};
}

// A ray through a box's footprint (its height left to the caller), and whether it enters by an x face.
struct FootprintCrossing {
    Span span;
    bool entersX;
};

FootprintCrossing CrossFootprint(const Box& box, double ox, double oy, double dx, double dy) {
    const Span x = Slab(ox, dx, box.minX, box.maxX);
    const Span y = Slab(oy, dy, box.minY, box.maxY);
    return {{std::max(x.enter, y.enter), std::min(x.exit, y.exit)}, x.enter > y.enter};
}

// Where a ray from (ox, oy, oz) enters the ball, in units of its direction, whose squared length is given;
// infinity when it misses. A ball behind the eye gives a negative distance.
double EnterBall(double ox, double oy, double oz, double dx, double dy, double dz, double lengthSquared,
                 const BallPosition& ball) {
    const double bx = ox - ball.x, by = oy - ball.y, bz = oz - kBallRadius;
    const double half = dx * bx + dy * by + dz * bz;
    const double outside = bx * bx + by * by + bz * bz - kBallRadius * kBallRadius;
    const double disc = half * half - lengthSquared * outside;
    return disc > 0 ? (-half - std::sqrt(disc)) / lengthSquared : kInfinity;
}

// ---- Light and surfaces ----

struct Gains {
    double r, g, b;
};

Gains ExposureGains(const CameraSettings& settings) {
    constexpr Gains kWhiteBalance[3] = {{1.0, 1.0, 1.0}, {1.1, 1.0, 0.85}, {0.92, 1.05, 1.0}};
    constexpr double kGain[3] = {0.7, 1.0, 1.4};
    constexpr double kShutter[3] = {1.3, 1.0, 0.7};
    auto pick = [](int setting) {
        return std::clamp(setting, 1, 3) - 1;
    };
    Gains wb = kWhiteBalance[pick(settings.whiteBalance)];
    double level = kGain[pick(settings.gain)] * kShutter[pick(settings.shutter)];
    return {wb.r * level, wb.g * level, wb.b * level};
}

std::uint8_t ToByte(double value) {
    return static_cast<std::uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
}

// Diffuse light on a surface with the given unit normal at a point.
double Lit(double nx, double ny, double nz, double px, double py, double pz) {
    double lx = kLamp[0] - px, ly = kLamp[1] - py, lz = kLamp[2] - pz;
    double length = std::sqrt(lx * lx + ly * ly + lz * lz);
    double lambert = std::max(0.0, (nx * lx + ny * ly + nz * lz) / length);
    return kAmbient + (1 - kAmbient) * lambert;
}

Colour Scaled(const Rgb& c, double shade) {
    return {c.r * shade, c.g * shade, c.b * shade};
}

Colour Floor(double px, double py, const BallPosition& ball) {
    // Floor points lie inside the room, so truncation finds the tile.
    double gx = px / kFloorTile, gy = py / kFloorTile;
    double lineX = (gx - static_cast<int>(gx)) * kFloorTile, lineY = (gy - static_cast<int>(gy)) * kFloorTile;
    bool line = lineX < kFloorLineWidth || lineY < kFloorLineWidth;
    double lx = px - kLamp[0], ly = py - kLamp[1];
    double shade = 0.55 + 0.45 / (1 + (lx * lx + ly * ly) / (1400.0 * 1400.0));
    double bx = px - ball.x, by = py - ball.y;
    if (bx * bx + by * by < kBallRadius * kBallRadius * 1.2)
        shade *= 0.55;
    return Scaled(line ? kFloorLineColour : kFloorColour, shade);
}

Colour Ceiling(double px, double py) {
    double lx = px - kLamp[0], ly = py - kLamp[1];
    double d2 = lx * lx + ly * ly;
    if (d2 < kLampRadius * kLampRadius)
        return {255, 255, 250};
    return Scaled(kCeilingColour, 0.75 + 0.25 / (1 + d2 / 1e6));
}

Colour Ball(double ox, double oy, double oz, double dx, double dy, double dz, double t,
            const BallPosition& ball) {
    double nx = (ox + dx * t - ball.x) / kBallRadius;
    double ny = (oy + dy * t - ball.y) / kBallRadius;
    double nz = (oz + dz * t - kBallRadius) / kBallRadius;
    double shade = Lit(nx, ny, nz, ball.x, ball.y, kBallRadius);
    // A soft highlight where the lamp reflects towards the eye.
    double lx = kLamp[0] - ball.x, ly = kLamp[1] - ball.y, lz = kLamp[2] - kBallRadius;
    double ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    double dl = std::sqrt(dx * dx + dy * dy + dz * dz);
    double hx = lx / ll - dx / dl, hy = ly / ll - dy / dl, hz = lz / ll - dz / dl;
    double hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    double spec = hl > 0 ? std::max(0.0, (nx * hx + ny * hy + nz * hz) / hl) : 0;
    spec = std::pow(spec, 24) * 80;
    Colour c = Scaled(kBallColour, shade);
    return {c.r + spec, c.g + spec, c.b + spec};
}

// ---- The camera's view ----

struct View {
    double ex, ey, ez; // the eye
    double cp, sp;     // cosine and sine of the pitch, which is kept within kMaxPitch
    double fx, fy;     // forward
    double rx, ry;     // right

    explicit View(const CameraPose& pose)
        : ex(pose.x), ey(pose.y), ez(pose.z), cp(std::cos(std::clamp(pose.pitch, -kMaxPitch, kMaxPitch))),
          sp(std::sin(std::clamp(pose.pitch, -kMaxPitch, kMaxPitch))), fx(std::cos(pose.yaw)),
          fy(std::sin(pose.yaw)), rx(std::sin(pose.yaw)), ry(-std::cos(pose.yaw)) {}
};

// A pixel v rows below the centre (in focal units) looks along forward * (cp + v sp) + right * k, rising
// (sp - v cp): per unit of forward travel, its horizontal direction is forward + right * k / a and its
// height gain s.
struct Row {
    double inverseA, s;
};

struct RowTable {
    std::array<Row, kPictureHeight> rows;
    double smallestA; // the row that needs the widest table of directions
};

RowTable MakeRowTable(const View& view) {
    RowTable table{};
    table.smallestA = 1;
    for (int y = 0; y < kPictureHeight; ++y) {
        const double v = (y + 0.5 - kPictureHeight / 2.0) / kFocalPixels;
        const double a = view.cp + v * view.sp;
        table.rows[static_cast<std::size_t>(y)] = {1 / a, (view.sp - v * view.cp) / a};
        table.smallestA = std::min(table.smallestA, a);
    }
    return table;
}

// The pixels where the ball can show, so the sphere test runs only there; empty when it is behind.
struct ScreenBox {
    int left = 0, right = -1, top = 0, bottom = -1;

    bool HasRow(int y) const { return y >= top && y <= bottom; }
    bool HasColumn(int x) const { return x >= left && x <= right; }
};

ScreenBox BallBounds(const View& view, const BallPosition& ball) {
    ScreenBox box;
    const double bx = ball.x - view.ex, by = ball.y - view.ey, bz = kBallRadius - view.ez;
    const double level = bx * view.fx + by * view.fy, right = bx * view.rx + by * view.ry;
    const double ahead = level * view.cp + bz * view.sp, up = bz * view.cp - level * view.sp;
    if (ahead > kBallRadius * 1.5) {
        const double cx = kPictureWidth / 2.0 + kFocalPixels * right / ahead;
        const double cy = kPictureHeight / 2.0 - kFocalPixels * up / ahead;
        const double radius = kFocalPixels * kBallRadius / (ahead - kBallRadius) + 2;
        box.left = static_cast<int>(std::max(0.0, cx - radius));
        box.right = static_cast<int>(std::min(kPictureWidth - 1.0, cx + radius));
        box.top = static_cast<int>(std::max(0.0, cy - radius));
        box.bottom = static_cast<int>(std::min(kPictureHeight - 1.0, cy + radius));
    } else if (ahead > -kBallRadius) {
        box.right = kPictureWidth - 1; // the eye is at the ball: every pixel may see it
        box.bottom = kPictureHeight - 1;
    }
    return box;
}

// ---- Columns: walls and boxes along one horizontal direction ----

constexpr double kDirectionStep = 1 / (kFocalPixels * kDirectionsPerPixel);

BoxHit CastBox(const Box& box, const View& view, double rx, double ry) {
    BoxHit hit;
    const FootprintCrossing crossing = CrossFootprint(box, view.ex, view.ey, rx, ry);
    if (crossing.span.enter >= crossing.span.exit || crossing.span.enter <= 0)
        return hit;
    hit.enter = crossing.span.enter;
    hit.exit = crossing.span.exit;
    const double nx = crossing.entersX ? (rx > 0 ? -1 : 1) : 0;
    const double ny = crossing.entersX ? 0 : (ry > 0 ? -1 : 1);
    hit.shade = Lit(nx, ny, 0, view.ex + rx * hit.enter, view.ey + ry * hit.enter, box.height / 2);
    return hit;
}

Column CastColumn(const View& view, double k) {
    Column col;
    col.rx = view.fx + view.rx * k;
    col.ry = view.fy + view.ry * k;
    const double tX = col.rx > 0   ? (kRoomWidth - view.ex) / col.rx
                      : col.rx < 0 ? -view.ex / col.rx
                                   : kInfinity;
    const double tY = col.ry > 0   ? (kRoomDepth - view.ey) / col.ry
                      : col.ry < 0 ? -view.ey / col.ry
                                   : kInfinity;
    const bool xWall = tX < tY;
    col.tWall = xWall ? tX : tY;
    const int wall = xWall ? (col.rx > 0 ? 1 : 0) : (col.ry > 0 ? 3 : 2);
    const double nx = wall == 0 ? 1 : wall == 1 ? -1 : 0, ny = wall == 2 ? 1 : wall == 3 ? -1 : 0;
    const double shade =
        Lit(nx, ny, 0, view.ex + col.rx * col.tWall, view.ey + col.ry * col.tWall, kRoomHeight / 3);
    col.wall = Scaled(kWallColours[static_cast<std::size_t>(wall)], shade);
    for (std::size_t b = 0; b < kBoxes.size(); ++b)
        col.boxes[b] = CastBox(kBoxes[b], view, col.rx, col.ry);
    return col;
}

// A table of directions wide enough for every row. Direction i is the centre of a step, so at a level
// pitch direction x is exactly pixel column x.
void CastColumns(const View& view, double smallestA, std::vector<Column>& columns) {
    const double widest = (kPictureWidth / 2.0) / kFocalPixels / smallestA;
    const int directions = 2 * static_cast<int>(std::ceil(widest / kDirectionStep));
    columns.resize(static_cast<std::size_t>(directions));
    for (int i = 0; i < directions; ++i)
        columns[static_cast<std::size_t>(i)] = CastColumn(view, (i + 0.5 - directions / 2) * kDirectionStep);
}

// ---- One pixel ----

struct Surface {
    Colour colour;
    double depth; // along the body's view
};

// The floor or ceiling where the row's ray meets it before the column's wall, else the wall.
Surface Background(const View& view, double s, double tPlane, const Column& col, const BallPosition& ball) {
    if (tPlane < col.tWall) {
        const double px = view.ex + col.rx * tPlane, py = view.ey + col.ry * tPlane;
        return {s < 0 ? Floor(px, py, ball) : Ceiling(px, py), tPlane};
    }
    const double height = 0.85 + 0.15 * (view.ez + s * col.tWall) / kRoomHeight;
    return {{col.wall.r * height, col.wall.g * height, col.wall.b * height}, col.tWall};
}

// A box's side where the ray meets it in height, or its top seen from above.
void OverlayBoxes(const View& view, double s, const Column& col, Surface& surface) {
    for (std::size_t b = 0; b < kBoxes.size(); ++b) {
        const BoxHit& hit = col.boxes[b];
        if (hit.enter >= surface.depth)
            continue;
        const double top = kBoxes[b].height;
        const double z = view.ez + s * hit.enter;
        if (z >= 0 && z <= top) {
            surface = {Scaled(kBoxes[b].colour, hit.shade), hit.enter};
        } else if (s < 0 && view.ez > top) {
            const double tTop = (view.ez - top) / -s;
            if (tTop >= hit.enter && tTop <= hit.exit && tTop < surface.depth)
                surface = {Scaled(kBoxes[b].colour, 1.1), tTop};
        }
    }
}

Colour ShadePixel(const View& view, double s, double tPlane, const Column& col, const BallPosition& ball,
                  bool ballMayShow) {
    Surface surface = Background(view, s, tPlane, col, ball);
    OverlayBoxes(view, s, col, surface);
    if (ballMayShow) {
        const double lengthSquared = col.rx * col.rx + col.ry * col.ry + s * s;
        const double t = EnterBall(view.ex, view.ey, view.ez, col.rx, col.ry, s, lengthSquared, ball);
        if (t > 0 && t < surface.depth)
            return Ball(view.ex, view.ey, view.ez, col.rx, col.ry, s, t, ball);
    }
    return surface.colour;
}

} // namespace

void CRoomRenderer::Render(const CameraPose& pose, const BallPosition& ball, const CameraSettings& settings,
                           Picture& out) {
    const View view(pose);
    const RowTable rowTable = MakeRowTable(view);
    const ScreenBox ballBox = BallBounds(view, ball);
    CastColumns(view, rowTable.smallestA, m_columns);
    const Gains gains = ExposureGains(settings);

    const Column* const table = m_columns.data();
    const int middle = static_cast<int>(m_columns.size()) / 2, last = static_cast<int>(m_columns.size()) - 1;
    for (int y = 0; y < kPictureHeight; ++y) {
        const Row& row = rowTable.rows[static_cast<std::size_t>(y)];
        const double s = row.s;
        const double tPlane = s < 0 ? view.ez / -s : s > 0 ? (kRoomHeight - view.ez) / s : kInfinity;
        const double toIndex = row.inverseA / (kFocalPixels * kDirectionStep);
        // Never negative, so truncation is the floor; a loop of its own vectorises.
        std::array<int, kPictureWidth> indexOf;
        for (int x = 0; x < kPictureWidth; ++x)
            indexOf[static_cast<std::size_t>(x)] =
                std::min(static_cast<int>((x + 0.5 - kPictureWidth / 2.0) * toIndex + middle), last);
        const bool ballRow = ballBox.HasRow(y);
        std::uint8_t* pixel = &out[static_cast<std::size_t>(y * kPictureWidth * 3)];
        for (int x = 0; x < kPictureWidth; ++x, pixel += 3) {
            const Column& col = table[indexOf[static_cast<std::size_t>(x)]];
            const Colour c = ShadePixel(view, s, tPlane, col, ball, ballRow && ballBox.HasColumn(x));
            pixel[0] = ToByte(c.r * gains.r);
            pixel[1] = ToByte(c.g * gains.g);
            pixel[2] = ToByte(c.b * gains.b);
        }
    }
}

double DistanceAhead(const CameraPose& pose, const BallPosition& ball) {
    const double cp = std::cos(pose.pitch);
    const double dx = cp * std::cos(pose.yaw), dy = cp * std::sin(pose.yaw), dz = std::sin(pose.pitch);
    const double ex = pose.x, ey = pose.y, ez = pose.z;
    double best = kInfinity;
    auto consider = [&](double t) {
        if (t > 0 && t < best)
            best = t;
    };
    if (dz < 0)
        consider(-ez / dz);
    if (dz > 0)
        consider((kRoomHeight - ez) / dz);
    if (dx != 0)
        consider(dx > 0 ? (kRoomWidth - ex) / dx : -ex / dx);
    if (dy != 0)
        consider(dy > 0 ? (kRoomDepth - ey) / dy : -ey / dy);
    for (const Box& box : kBoxes) {
        const Span footprint = CrossFootprint(box, ex, ey, dx, dy).span;
        const Span height = Slab(ez, dz, 0, box.height);
        const double enter = std::max(footprint.enter, height.enter);
        if (enter <= std::min(footprint.exit, height.exit))
            consider(enter);
    }
    // The view axis is a unit vector.
    consider(EnterBall(ex, ey, ez, dx, dy, dz, 1, ball));
    return best;
}

} // namespace sim
