// SPDX-License-Identifier: MIT
// The ray caster. Walls and boxes are cast once per horizontal direction; a tilted camera's pixel looks
// along the horizontal direction of a "virtual column" that depends on its row, so each row samples a
// table of directions instead of casting again, and depth tests work on distances along the body's view.
#include "sim/Renderer.h"

#include "sim/Room.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace sim {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kMaxPitch = 1.0;         // radians; keeps every row's forward share well above zero
constexpr double kDirectionsPerPixel = 1; // table steps for one pixel's width at the picture's centre
constexpr double kLampRadius = 120;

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

// Entry and exit of a horizontal ray through a box's footprint, and the side it enters by.
struct BoxHit {
    double enter = kInfinity, exit = -kInfinity;
    double shade = 1;
};

BoxHit CastBox(const Box& box, double ex, double ey, double rx, double ry) {
    BoxHit hit;
    auto slab = [](double origin, double direction, double low, double high, double& t0, double& t1) {
        if (direction == 0) {
            t0 = origin >= low && origin <= high ? -kInfinity : kInfinity;
            t1 = -t0;
            return;
        }
        t0 = (low - origin) / direction;
        t1 = (high - origin) / direction;
        if (t0 > t1)
            std::swap(t0, t1);
    };
    double x0, x1, y0, y1;
    slab(ex, rx, box.minX, box.maxX, x0, x1);
    slab(ey, ry, box.minY, box.maxY, y0, y1);
    double enter = std::max(x0, y0), exit = std::min(x1, y1);
    if (enter >= exit || enter <= 0)
        return hit;
    hit.enter = enter;
    hit.exit = exit;
    double nx = x0 > y0 ? (rx > 0 ? -1 : 1) : 0;
    double ny = x0 > y0 ? 0 : (ry > 0 ? -1 : 1);
    hit.shade = Lit(nx, ny, 0, ex + rx * enter, ey + ry * enter, box.height / 2);
    return hit;
}

struct Colour {
    double r, g, b;
};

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

} // namespace

void RenderRoom(const CameraPose& pose, const BallPosition& ball, const CameraSettings& settings,
                Picture& out) {
    const Gains gains = ExposureGains(settings);
    const double pitch = std::clamp(pose.pitch, -kMaxPitch, kMaxPitch);
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    const double fx = std::cos(pose.yaw), fy = std::sin(pose.yaw);    // forward
    const double rx0 = std::sin(pose.yaw), ry0 = -std::cos(pose.yaw); // right
    const double ex = pose.x, ey = pose.y, ez = pose.z;

    // A pixel v rows below the centre (in focal units) looks along forward * (cp + v sp) + right * k, rising
    // (sp - v cp): per unit of forward travel, its horizontal direction is forward + right * k / a and
    // its height gain s.
    struct Row {
        double inverseA, s;
    };
    std::array<Row, kImageHeight> rows{};
    double smallestA = 1;
    for (int y = 0; y < kImageHeight; ++y) {
        const double v = (y + 0.5 - kImageHeight / 2.0) / kFocalPixels;
        const double a = cp + v * sp;
        rows[static_cast<std::size_t>(y)] = {1 / a, (sp - v * cp) / a};
        smallestA = std::min(smallestA, a);
    }

    // The ball's square on screen, so the sphere test runs only where it can hit.
    int ballLeft = 0, ballRight = -1, ballTop = 0, ballBottom = -1;
    {
        double bx = ball.x - ex, by = ball.y - ey, bz = kBallRadius - ez;
        double level = bx * fx + by * fy, right = bx * rx0 + by * ry0;
        double ahead = level * cp + bz * sp, up = bz * cp - level * sp;
        if (ahead > kBallRadius * 1.5) {
            double cx = kImageWidth / 2.0 + kFocalPixels * right / ahead;
            double cy = kImageHeight / 2.0 - kFocalPixels * up / ahead;
            double radius = kFocalPixels * kBallRadius / (ahead - kBallRadius) + 2;
            ballLeft = static_cast<int>(std::max(0.0, cx - radius));
            ballRight = static_cast<int>(std::min(kImageWidth - 1.0, cx + radius));
            ballTop = static_cast<int>(std::max(0.0, cy - radius));
            ballBottom = static_cast<int>(std::min(kImageHeight - 1.0, cy + radius));
        } else if (ahead > -kBallRadius) {
            ballRight = kImageWidth - 1;
            ballBottom = kImageHeight - 1;
        }
    }

    // Walls and boxes depend only on the horizontal direction: cast them once per direction of a table
    // wide enough for every row, then fill row by row.
    struct Column {
        double rx, ry, tWall;
        Colour wall;
        std::array<BoxHit, kBoxes.size()> boxes;
    };
    const double widest = (kImageWidth / 2.0) / kFocalPixels / smallestA;
    const double step = 1 / (kFocalPixels * kDirectionsPerPixel);
    // Direction i is the centre of a step, so at a level pitch direction x is exactly pixel column x.
    const int directions = 2 * static_cast<int>(std::ceil(widest / step));
    thread_local std::vector<Column> columns;
    columns.resize(static_cast<std::size_t>(directions));
    for (int i = 0; i < directions; ++i) {
        Column& col = columns[static_cast<std::size_t>(i)];
        const double k = (i + 0.5 - directions / 2) * step;
        col.rx = fx + rx0 * k;
        col.ry = fy + ry0 * k;
        const double tX = col.rx > 0 ? (kRoomWidth - ex) / col.rx : col.rx < 0 ? -ex / col.rx : kInfinity;
        const double tY = col.ry > 0 ? (kRoomDepth - ey) / col.ry : col.ry < 0 ? -ey / col.ry : kInfinity;
        const bool xWall = tX < tY;
        col.tWall = xWall ? tX : tY;
        const int wall = xWall ? (col.rx > 0 ? 1 : 0) : (col.ry > 0 ? 3 : 2);
        const double nx = wall == 0 ? 1 : wall == 1 ? -1 : 0, ny = wall == 2 ? 1 : wall == 3 ? -1 : 0;
        const double shade =
            Lit(nx, ny, 0, ex + col.rx * col.tWall, ey + col.ry * col.tWall, kRoomHeight / 3);
        col.wall = Scaled(kWallColours[static_cast<std::size_t>(wall)], shade);
        for (std::size_t b = 0; b < kBoxes.size(); ++b)
            col.boxes[b] = CastBox(kBoxes[b], ex, ey, col.rx, col.ry);
    }

    const Column* const table = columns.data();
    const int middle = directions / 2, last = directions - 1;
    for (int y = 0; y < kImageHeight; ++y) {
        const Row& row = rows[static_cast<std::size_t>(y)];
        const double s = row.s;
        const double tPlane = s < 0 ? ez / -s : s > 0 ? (kRoomHeight - ez) / s : kInfinity;
        const double toIndex = row.inverseA / (kFocalPixels * step);
        // Never negative, so truncation is the floor; a loop of its own vectorises.
        std::array<int, kImageWidth> indexOf;
        for (int x = 0; x < kImageWidth; ++x)
            indexOf[static_cast<std::size_t>(x)] =
                std::min(static_cast<int>((x + 0.5 - kImageWidth / 2.0) * toIndex + middle), last);
        const bool ballRow = y >= ballTop && y <= ballBottom;
        std::uint8_t* pixel = &out[static_cast<std::size_t>(y * kImageWidth * 3)];
        for (int x = 0; x < kImageWidth; ++x, pixel += 3) {
            const Column& col = table[indexOf[static_cast<std::size_t>(x)]];
            Colour c;
            double depth;
            if (tPlane < col.tWall) {
                double px = ex + col.rx * tPlane, py = ey + col.ry * tPlane;
                c = s < 0 ? Floor(px, py, ball) : Ceiling(px, py);
                depth = tPlane;
            } else {
                double height = 0.85 + 0.15 * (ez + s * col.tWall) / kRoomHeight;
                c = {col.wall.r * height, col.wall.g * height, col.wall.b * height};
                depth = col.tWall;
            }
            for (std::size_t b = 0; b < kBoxes.size(); ++b) {
                const BoxHit& hit = col.boxes[b];
                if (hit.enter >= depth)
                    continue;
                const double top = kBoxes[b].height;
                const double z = ez + s * hit.enter;
                if (z >= 0 && z <= top) {
                    c = Scaled(kBoxes[b].colour, hit.shade);
                    depth = hit.enter;
                } else if (s < 0 && ez > top) {
                    double tTop = (ez - top) / -s;
                    if (tTop >= hit.enter && tTop <= hit.exit && tTop < depth) {
                        c = Scaled(kBoxes[b].colour, 1.1);
                        depth = tTop;
                    }
                }
            }
            if (ballRow && x >= ballLeft && x <= ballRight) {
                double ox = ex - ball.x, oy = ey - ball.y, oz = ez - kBallRadius;
                double a = col.rx * col.rx + col.ry * col.ry + s * s;
                double half = col.rx * ox + col.ry * oy + s * oz;
                double cc = ox * ox + oy * oy + oz * oz - kBallRadius * kBallRadius;
                double disc = half * half - a * cc;
                if (disc > 0) {
                    double t = (-half - std::sqrt(disc)) / a;
                    if (t > 0 && t < depth)
                        c = Ball(ex, ey, ez, col.rx, col.ry, s, t, ball);
                }
            }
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
        double enter = -kInfinity, exit = kInfinity;
        auto slab = [&](double o, double d, double low, double high) {
            if (d == 0) {
                if (o < low || o > high)
                    enter = kInfinity;
                return;
            }
            double t0 = (low - o) / d, t1 = (high - o) / d;
            enter = std::max(enter, std::min(t0, t1));
            exit = std::min(exit, std::max(t0, t1));
        };
        slab(ex, dx, box.minX, box.maxX);
        slab(ey, dy, box.minY, box.maxY);
        slab(ez, dz, 0, box.height);
        if (enter <= exit)
            consider(enter);
    }
    double ox = ex - ball.x, oy = ey - ball.y, oz = ez - kBallRadius;
    double half = dx * ox + dy * oy + dz * oz;
    double disc = half * half - (ox * ox + oy * oy + oz * oz - kBallRadius * kBallRadius);
    if (disc > 0)
        consider(-half - std::sqrt(disc));
    return best;
}

} // namespace sim
