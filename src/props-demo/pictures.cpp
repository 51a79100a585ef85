/*
 * Draws two small pictures and encodes them as PNG files without an image library. Each picture is
 * a function from a point in the unit square to a colour; Paint samples it, averages the samples
 * into RGBA bytes and passes them to EncodePng. That puts a filter byte before each row, wraps the
 * rows in a zlib stream and frames the result as checksummed chunks. Colours carry straight (not
 * premultiplied) alpha between these steps. The only state kept between calls is the CRC table,
 * built on first use.
 */
#include "pictures.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace props_demo {

namespace {

// --- PNG: chunks with CRC-32, a zlib stream of stored blocks with Adler-32.

uint32_t Crc32(const uint8_t* data, std::size_t n, uint32_t crc = 0) {
    // One entry per byte value, so the loop below handles a byte per step instead of a bit. The
    // constant is the CRC-32 polynomial in reflected form, which is why the shifts go right.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Inverting on entry and again on return lets a caller pass an earlier result as crc and
    // continue over further data.
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// PNG sizes and CRCs, and zlib's Adler-32, are stored most significant byte first, whatever the
// machine's own order.
void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void Chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& body) {
    PutBE32(out, static_cast<uint32_t>(body.size()));
    // Taken after the length is written, because the CRC covers the type and the body but not the
    // length. It is an index, since the inserts may move the buffer.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    PutBE32(out, Crc32(out.data() + start, out.size() - start));
}

std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& raw) {
    // The zlib header: deflate with a 32 KB window. Read as one big-endian number the two bytes
    // must be a multiple of 31 (0x7801 = 31 * 991), so neither can change alone.
    std::vector<uint8_t> z{0x78, 0x01};
    std::size_t at = 0;
    // Runs at least once, so that empty input still yields the final block a deflate stream must
    // have.
    do {
        // A stored block's length field has 16 bits: 70000 bytes become blocks of 65535 and 4465.
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, unlike the PNG fields, and is followed by its
        // complement, which decoders check.
        z.push_back(static_cast<uint8_t>(n & 0xFF));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n & 0xFF));
        z.push_back(static_cast<uint8_t>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32 runs over the raw bytes, not the block headers. Reducing at each step keeps both
    // sums below 65521, so they fit the two 16-bit halves.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBE32(z, (b << 16) | a);
    return z;
}

// --- Drawing: colours with alpha, painted over each other; every pixel is sampled 4 x 4 times
// so that edges come out smooth.

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

Rgba Mix(Rgba a, Rgba b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

// The colour is divided by the combined alpha to stay straight; the early return avoids 0 / 0 when
// both layers are clear.
Rgba Over(Rgba below, Rgba above) {
    const double a = above.a + below.a * (1 - above.a);
    if (a <= 0) return {};
    auto ch = [&](double x, double y) { return (x * above.a + y * below.a * (1 - above.a)) / a; };
    return {ch(above.r, below.r), ch(above.g, below.g), ch(above.b, below.b), a};
}

Rgba Hex(uint32_t rgb, double alpha = 1) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

template <class Shade>
std::vector<uint8_t> Paint(int width, int height, Shade shade) {
    // The picture can therefore differ in size from the request: 0 or a negative side becomes 1,
    // and 600 becomes 512.
    width = std::clamp(width, 1, 512);
    height = std::clamp(height, 1, 512);
    std::vector<uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    // u, v: 0..1 across the picture.
                    const Rgba c = shade((x + (sx + 0.5) / 4) / width, (y + (sy + 0.5) / 4) / height);
                    // Weighting by alpha keeps clear samples from darkening edges: 4 opaque gold
                    // samples and 12 clear ones give pure gold with alpha 255 * 4 / 16, rounded to
                    // 64.
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            uint8_t* px = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            // A fully clear pixel keeps the zeros it was created with; dividing by a would fail
            // here.
            if (a > 0) {
                px[0] = static_cast<uint8_t>(std::lround(255 * r / a));
                px[1] = static_cast<uint8_t>(std::lround(255 * g / a));
                px[2] = static_cast<uint8_t>(std::lround(255 * b / a));
            }
            px[3] = static_cast<uint8_t>(std::lround(255 * a / 16));
        }
    }
    return EncodePng(width, height, rgba);
}

bool InBox(double u, double v, double l, double t, double r, double b) {
    return u >= l && u <= r && v >= t && v <= b;
}

}  // namespace

// Expects positive sides and at least width * height * 4 bytes in rgba.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBE32(ihdr, static_cast<uint32_t>(width));
    PutBE32(ihdr, static_cast<uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    Chunk(png, "IHDR", ihdr);
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 4 * width));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        const auto row = rgba.begin() + static_cast<std::ptrdiff_t>(y) * width * 4;
        raw.insert(raw.end(), row, row + width * 4);
    }
    Chunk(png, "IDAT", ZlibStored(raw));
    Chunk(png, "IEND", {});
    return png;
}

std::vector<uint8_t> ChestPng(int width, int height) {
    const Rgba outline = Hex(0x4A2C08);
    const Rgba woodDark = Hex(0x7A4511), woodLight = Hex(0xB8702A);
    const Rgba goldDark = Hex(0xB8860B), goldLight = Hex(0xFFE066), goldMid = Hex(0xF2B630);
    return Paint(width, height, [&](double u, double v) {
        Rgba c;  // transparent
        // A soft shadow under the chest.
        const double su = (u - 0.5) / 0.46, sv = (v - 0.94) / 0.06;
        // Inside an ellipse: offsets divided by the half-axes, squares summing to less than 1. The
        // same test shapes the keyhole, the glint and the coin's marks.
        if (su * su + sv * sv < 1) c = Hex(0x000000, 0.30);
        const double l = 0.06, r = 0.94;
        // The lid: a half-round top from 0.08 to 0.42.
        const double lidTop = 0.10, lidBottom = 0.44;
        // Runs from -1 to 1 across the chest, so arch is 0.10 in the middle and 0.287 at the ends.
        // Points beyond the chest also get here, hence the max before the square root.
        const double du = (u - 0.5) / ((r - l) / 2);
        const double arch = lidTop + (lidBottom - lidTop) * 0.55 * (1 - std::sqrt(std::max(0.0, 1 - du * du)));
        const bool inLid = u >= l && u <= r && v >= arch && v <= lidBottom;
        const bool inBody = InBox(u, v, l, lidBottom, r, 0.92);
        if (!inLid && !inBody) return c;
        // The outline wins over every fill below, so the seam at lidBottom also cuts across the
        // gold rim and the lock plate.
        const bool edge = u < l + 0.035 || u > r - 0.035 || v > 0.92 - 0.04 ||
                          (inLid && v < arch + 0.05) || std::abs(v - lidBottom) < 0.025;
        Rgba fill;
        if (inLid) {
            fill = Mix(goldLight, goldMid, (v - arch) / (lidBottom - arch));
        } else {
            // Wood boards with a little grain, lighter at the top.
            fill = Mix(woodLight, woodDark, (v - lidBottom) / (0.92 - lidBottom));
            // Nine grain periods per unit of height: a dark line starts every 0.111 and is about
            // 0.009 thick.
            if (std::fmod((v - lidBottom) * 9, 1.0) < 0.08) fill = Mix(fill, woodDark, 0.6);
        }
        // Gold bands at both ends and a gold rim along the lid's lower edge.
        const bool band = (u > 0.16 && u < 0.26) || (u > 0.74 && u < 0.84);
        if (band) fill = Mix(goldMid, goldDark, std::abs(u - (u < 0.5 ? 0.21 : 0.79)) * 12);
        if (std::abs(v - lidBottom) < 0.05) fill = goldMid;
        // The lock plate with its keyhole.
        if (InBox(u, v, 0.42, 0.36, 0.58, 0.64)) {
            // From here the order matters: the keyhole covers the plate, and the plate's border
            // comes last.
            fill = Mix(goldLight, goldDark, (v - 0.36) / 0.28);
            const double ku = (u - 0.5) / 0.035, kv = (v - 0.47) / 0.05;
            if (ku * ku + kv * kv < 1 || InBox(u, v, 0.49, 0.47, 0.51, 0.57)) fill = Hex(0x2A1804);
            if (u < 0.435 || u > 0.565 || v < 0.375 || v > 0.625) fill = goldDark;
        }
        // A glint on the lid.
        const double gu = (u - 0.30) / 0.10, gv = (v - 0.22) / 0.04;
        if (inLid && gu * gu + gv * gv < 1) fill = Mix(fill, Hex(0xFFFFFF), 0.65);
        return Over(c, edge ? outline : fill);
    });
}

std::vector<uint8_t> CoinPng(int width, int height) {
    const Rgba rim = Hex(0x8A5A00), goldDark = Hex(0xC8900A), goldLight = Hex(0xFFE680);
    return Paint(width, height, [&](double u, double v) {
        const double x = (u - 0.5) * 2, y = (v - 0.5) * 2;  // -1..1
        const double d = std::sqrt(x * x + y * y);
        if (d > 0.96) return Rgba{};
        if (d > 0.88) return rim;
        // The square hole with its raised edge.
        const double m = std::max(std::abs(x), std::abs(y));
        // The larger of |x| and |y| is constant along a square, so this hole spans 0.40 of the 2
        // units, a fifth of the width.
        if (m < 0.20) return Rgba{};
        if (m < 0.27) return rim;
        // An inner ring.
        if (std::abs(d - 0.72) < 0.035) return Mix(rim, goldDark, 0.4);
        // Light from the upper left.
        Rgba c = Mix(goldLight, goldDark, (x + y + 1.4) / 2.8);
        // Four raised marks between the hole and the ring.
        for (const auto& [mx, my] : {std::pair{0.0, -0.48}, {0.0, 0.48}, {-0.48, 0.0}, {0.48, 0.0}}) {
            // Each mark spans 0.39 to 0.57 from the centre, clear of the hole's edge (0.27) and
            // the ring (from 0.685).
            const double ex = (x - mx) / 0.09, ey = (y - my) / 0.09;
            if (ex * ex + ey * ey < 1) c = Mix(c, rim, 0.55);
        }
        return c;
    });
}

}  // namespace props_demo
