// DXT1 and DXT5 encoding, one thread, side by side with libsquish (iterative
// cluster fit) and stb_dxt (high quality) in the same run, on the same
// pictures, class by class: eight made here of different kinds (photo, flat
// cartoon, gradients, noise, weave, text, foliage, metal) form the class
// "made"; the .dds and .tga files in each subfolder of the folder named by
// QUORIN_BENCH_PICTURES form a class of that subfolder's name (files in the
// folder itself the class "loose"). tools/fetch-picture-set.sh prepares such
// a folder from public sources.
//
// Every encoder's blocks are read back by one decoder (5- and 6-bit fields
// widened by bit replication, thirds rounded, as the hardware does) and the
// mean RGB PSNR of a class's pictures is shown beside the speed; the DXT5
// benchmarks show the mean RMSE of alpha; MPix is the speed in millions of
// pixels a second. At the end a table per class compares the encoders and
// checks the goals: normal at least libsquish's PSNR at 20 times its speed,
// fast at least stb_dxt's PSNR at 1.8 times its speed, best libsquish's PSNR
// and 0.25 dB more, DXT5 alpha no worse than libsquish's. A class is never
// averaged into another: a peer ahead on one class is a goal not met.

#include <benchmark/benchmark.h>

#include "TimesReporter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "imaging/Bitmap.h"
#include "imaging/DXTCEncoder.h"
#include "imaging/Picture.h"
#include "imaging/PictureModules.h"

#if __has_include(<squish.h>)
#include <squish.h>
#define QUORIN_HAVE_SQUISH 1
#else
#define QUORIN_HAVE_SQUISH 0
#endif

#if __has_include(<stb_dxt.h>)
#include <cstring> // stb_dxt uses memcpy without including it
#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function" // its BC4 and BC5 encoders
#include <stb_dxt.h>
#pragma GCC diagnostic pop
#define QUORIN_HAVE_STB 1
#else
#define QUORIN_HAVE_STB 0
#endif

namespace {

constexpr int Side = 256;

// Red, green, blue, alpha per pixel, rows from the top; sides multiples of 4.
struct TRgbaPicture {
    std::string Name;
    std::string Class;
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Pixels;
    std::vector<std::uint8_t> Bgra; // the same pixels blue, green, red, alpha: ours read that order
};

std::uint8_t Clamp(double v)
{
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
}

using TMaker = std::function<void(int x, int y, std::mt19937& random, std::uint8_t* rgba)>;

TRgbaPicture Make(const std::string& name, const TMaker& maker)
{
    TRgbaPicture picture{name, "made", Side, Side, std::vector<std::uint8_t>(std::size_t(Side) * Side * 4), {}};
    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>()(name)));
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            maker(x, y, random, &picture.Pixels[(std::size_t(y) * Side + x) * 4]);
    return picture;
}

// Smooth value noise in 0..1 with the given cell size.
double ValueNoise(int x, int y, int cell, unsigned seed)
{
    auto lattice = [seed](int i, int j) {
        std::uint32_t h = static_cast<std::uint32_t>(i) * 374761393u + static_cast<std::uint32_t>(j) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
    };
    const double fx = double(x) / cell, fy = double(y) / cell;
    const int ix = int(fx), iy = int(fy);
    const double tx = fx - ix, ty = fy - iy;
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double top = lattice(ix, iy) * (1 - sx) + lattice(ix + 1, iy) * sx;
    const double bottom = lattice(ix, iy + 1) * (1 - sx) + lattice(ix + 1, iy + 1) * sx;
    return top * (1 - sy) + bottom * sy;
}

std::vector<TRgbaPicture> MadePictures()
{
    std::vector<TRgbaPicture> pictures;
    pictures.push_back(Make("photo", [](int x, int y, std::mt19937& r, std::uint8_t* p) {
        std::normal_distribution<double> noise(0.0, 5.0);
        const double fx = x / double(Side), fy = y / double(Side);
        const double shade = 0.5 + 0.5 * std::sin(fx * 7.0 + std::cos(fy * 5.0) * 2.0);
        p[0] = Clamp(40 + 150 * fx + 50 * shade + noise(r));
        p[1] = Clamp(60 + 120 * fy + 40 * std::sin(fx * 13.0 + fy * 3.0) + noise(r));
        p[2] = Clamp(90 + 100 * shade * (1 - fy) + noise(r));
        const double dx = fx - 0.5, dy = fy - 0.5;
        p[3] = Clamp(255 * (1.0 - std::min(1.0, 2.2 * std::sqrt(dx * dx + dy * dy))) + noise(r));
    }));
    pictures.push_back(Make("cartoon", [](int x, int y, std::mt19937&, std::uint8_t* p) {
        // Flat shapes with hard edges; alpha a hard mask.
        const int cx = (x * 7 / Side), cy = (y * 5 / Side);
        const bool inCircle = (x % 64 - 32) * (x % 64 - 32) + (y % 48 - 24) * (y % 48 - 24) < 300;
        const std::uint8_t palette[6][3] = {{220, 40, 40}, {250, 210, 60}, {30, 90, 200}, {20, 20, 20}, {240, 240, 240}, {60, 170, 80}};
        const auto* c = palette[(cx + 2 * cy + (inCircle ? 3 : 0)) % 6];
        p[0] = c[0], p[1] = c[1], p[2] = c[2];
        p[3] = inCircle ? 0 : 255;
    }));
    pictures.push_back(Make("gradient", [](int x, int y, std::mt19937&, std::uint8_t* p) {
        p[0] = Clamp(x * 255.0 / (Side - 1));
        p[1] = Clamp(y * 255.0 / (Side - 1));
        p[2] = Clamp(255 - (x + y) * 255.0 / (2 * Side - 2));
        p[3] = Clamp(x * 255.0 / (Side - 1));
    }));
    pictures.push_back(Make("noise", [](int, int, std::mt19937& r, std::uint8_t* p) {
        for (int c = 0; c < 4; ++c)
            p[c] = static_cast<std::uint8_t>(r());
    }));
    pictures.push_back(Make("weave", [](int x, int y, std::mt19937& r, std::uint8_t* p) {
        std::normal_distribution<double> noise(0.0, 8.0);
        const bool warp = ((x / 4) + (y / 4)) % 2 == 0;
        const double thread = 0.6 + 0.4 * std::sin((warp ? x : y) * 0.8);
        p[0] = Clamp((warp ? 150 : 90) * thread + noise(r));
        p[1] = Clamp((warp ? 40 : 70) * thread + noise(r));
        p[2] = Clamp((warp ? 30 : 110) * thread + noise(r));
        p[3] = Clamp(200 + 55 * thread);
    }));
    pictures.push_back(Make("text", [](int x, int y, std::mt19937&, std::uint8_t* p) {
        // Glyph-like strokes on a coloured band, as a unit card's lettering.
        const bool line = (y % 16) >= 4 && (y % 16) < 12;
        const bool stroke = line && (((x * 13) ^ (y * 7)) % 11 < 4 || x % 9 == 0);
        const std::uint8_t band = static_cast<std::uint8_t>(y / 32 % 2 ? 180 : 90);
        p[0] = stroke ? 10 : band;
        p[1] = stroke ? 10 : static_cast<std::uint8_t>(band / 2);
        p[2] = stroke ? 10 : 40;
        p[3] = stroke ? 255 : 128;
    }));
    pictures.push_back(Make("foliage", [](int x, int y, std::mt19937& r, std::uint8_t* p) {
        const double n = ValueNoise(x, y, 3, 1) * 0.6 + ValueNoise(x, y, 11, 2) * 0.4;
        std::normal_distribution<double> noise(0.0, 4.0);
        p[0] = Clamp(40 + 90 * n * n + noise(r));
        p[1] = Clamp(60 + 140 * n + noise(r));
        p[2] = Clamp(20 + 50 * (1 - n) + noise(r));
        p[3] = n > 0.45 ? 255 : Clamp(255 * n / 0.45);
    }));
    pictures.push_back(Make("metal", [](int x, int y, std::mt19937& r, std::uint8_t* p) {
        // Rings of mail with highlights.
        const double u = (x % 8) - 3.5, v = (y % 8) - 3.5;
        const double ring = std::abs(std::sqrt(u * u + v * v) - 2.5);
        const double light = std::max(0.0, 1.0 - ring) * (0.6 + 0.4 * ValueNoise(x, y, 32, 3));
        std::normal_distribution<double> noise(0.0, 3.0);
        p[0] = Clamp(50 + 180 * light + noise(r));
        p[1] = Clamp(55 + 175 * light + noise(r));
        p[2] = Clamp(60 + 160 * light + noise(r));
        p[3] = Clamp(255 * light);
    }));
    return pictures;
}

// A .dds or .tga file decoded by the tool's own decoders and cut to whole
// blocks; nothing when it is smaller than a block or cannot be read.
std::optional<TRgbaPicture> LoadPicture(const std::filesystem::path& file, const std::string& pictureClass)
{
    try {
        quorin::TPicture picture;
        picture.LoadByExtension(file.string());
        const auto* bitmap = dynamic_cast<const quorin::TBitmap*>(picture.Graphic());
        if (!bitmap || bitmap->Width() < 4 || bitmap->Height() < 4)
            return std::nullopt;
        TRgbaPicture rgba{file.filename().string(), pictureClass, bitmap->Width() / 4 * 4, bitmap->Height() / 4 * 4, {}, {}};
        const bool alpha = bitmap->BytesPerPixel() == 4 && bitmap->HasAlphaChannel();
        for (int y = 0; y < rgba.Height; ++y)
            for (int x = 0; x < rgba.Width; ++x) {
                const std::uint8_t* q = bitmap->RowAddress(y) + x * bitmap->BytesPerPixel();
                rgba.Pixels.insert(rgba.Pixels.end(), {q[2], q[1], q[0], alpha ? q[3] : std::uint8_t{255}});
            }
        return rgba;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skipping %s: %s\n", file.string().c_str(), e.what());
        return std::nullopt;
    }
}

// The pictures of the folder QUORIN_BENCH_PICTURES names: each subfolder a
// class, the files in the folder itself the class "loose"; in name order.
std::vector<TRgbaPicture> FoundPictures()
{
    std::vector<TRgbaPicture> pictures;
    const char* folder = std::getenv("QUORIN_BENCH_PICTURES");
    if (!folder)
        return pictures;
    std::vector<std::pair<std::string, std::filesystem::path>> files; // class, file
    auto collect = [&files](const std::filesystem::path& from, const std::string& pictureClass) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(from, error)) {
            const auto extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".dds" || extension == ".tga"))
                files.emplace_back(pictureClass, entry.path());
        }
        if (error)
            std::fprintf(stderr, "cannot read %s: %s\n", from.string().c_str(), error.message().c_str());
    };
    collect(folder, "loose");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_directory() && entry.path().filename().string().front() != '.')
            collect(entry.path(), entry.path().filename().string());
    std::sort(files.begin(), files.end());
    quorin::StartPictureModules();
    for (const auto& [pictureClass, file] : files)
        if (auto picture = LoadPicture(file, pictureClass))
            pictures.push_back(std::move(*picture));
    return pictures;
}

const std::vector<TRgbaPicture>& AllPictures()
{
    static const std::vector<TRgbaPicture> pictures = [] {
        auto all = MadePictures();
        auto found = FoundPictures();
        all.insert(all.end(), found.begin(), found.end());
        for (auto& picture : all) {
            picture.Bgra = picture.Pixels;
            for (std::size_t i = 0; i < picture.Bgra.size(); i += 4)
                std::swap(picture.Bgra[i], picture.Bgra[i + 2]);
        }
        return all;
    }();
    return pictures;
}

// The classes in the order their pictures come.
std::vector<std::string> Classes()
{
    std::vector<std::string> classes;
    for (const auto& picture : AllPictures())
        if (std::find(classes.begin(), classes.end(), picture.Class) == classes.end())
            classes.push_back(picture.Class);
    return classes;
}

using TPictureSet = std::vector<const TRgbaPicture*>;

TPictureSet PicturesOf(const std::string& pictureClass)
{
    TPictureSet pictures;
    for (const auto& picture : AllPictures())
        if (picture.Class == pictureClass)
            pictures.push_back(&picture);
    return pictures;
}

double MegaPixels(const TPictureSet& pictures)
{
    double pixels = 0;
    for (const auto* p : pictures)
        pixels += double(p->Width) * p->Height;
    return pixels / 1e6;
}

// A block's 16 pixels, red, green, blue, alpha each. For DXT1 every pixel is
// made opaque: the textures it is for are, and libsquish would otherwise
// leave pixels of low alpha out as transparent.
void Gather(const TRgbaPicture& picture, int bx, int by, bool dxt5, std::uint8_t rgba[64], bool bgra = false)
{
    for (int r = 0; r < 4; ++r)
        std::copy_n(&(bgra ? picture.Bgra : picture.Pixels)[((std::size_t(4 * by + r)) * picture.Width + 4 * bx) * 4], 16, rgba + 16 * r);
    if (!dxt5)
        for (int i = 0; i < 16; ++i)
            rgba[4 * i + 3] = 255;
}

// Encodes one block into 8 (DXT1) or 16 (DXT5) bytes: its pixels red,
// green, blue, alpha, or blue, green, red, alpha for an encoder that reads
// them so, each given its own order as it would get it in use.
struct TEncoder {
    std::function<void(const std::uint8_t* pixels, std::uint8_t* out)> Encode;
    bool Bgra = false;
};

std::vector<std::uint8_t> EncodePicture(const TRgbaPicture& picture, bool dxt5, const TEncoder& encoder)
{
    const int across = picture.Width / 4, down = picture.Height / 4, bytes = dxt5 ? 16 : 8;
    std::vector<std::uint8_t> blocks(std::size_t(across) * down * bytes);
    std::uint8_t rgba[64];
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            Gather(picture, bx, by, dxt5, rgba, encoder.Bgra);
            encoder.Encode(rgba, &blocks[(std::size_t(by) * across + bx) * bytes]);
        }
    return blocks;
}

struct TQualityFigures {
    double Psnr = 0;      // mean over the pictures, colour
    double AlphaRmse = 0; // mean over the pictures, DXT5 only
};

TQualityFigures Measure(const TPictureSet& pictures, bool dxt5, const TEncoder& encode)
{
    TQualityFigures figures;
    for (const auto* each : pictures) {
        const TRgbaPicture& picture = *each;
        const auto blocks = EncodePicture(picture, dxt5, encode);
        const int across = picture.Width / 4, bytes = dxt5 ? 16 : 8;
        double colour = 0, alpha = 0;
        std::uint8_t rgba[64], bgra[64], alphas[16];
        for (int by = 0; by < picture.Height / 4; ++by)
            for (int bx = 0; bx < across; ++bx) {
                const std::uint8_t* block = &blocks[(std::size_t(by) * across + bx) * bytes];
                Gather(picture, bx, by, dxt5, rgba);
                quorin::DecodeColourBlock(dxt5 ? block + 8 : block, !dxt5, bgra);
                if (dxt5)
                    quorin::DecodeAlphaBlock(block, alphas);
                for (int i = 0; i < 16; ++i) {
                    for (int c = 0; c < 3; ++c) {
                        const double d = double(rgba[4 * i + c]) - bgra[4 * i + 2 - c];
                        colour += d * d;
                    }
                    if (dxt5) {
                        const double d = double(rgba[4 * i + 3]) - alphas[i];
                        alpha += d * d;
                    }
                }
            }
        const double pixels = double(picture.Width) * picture.Height;
        const double mse = colour / (3 * pixels);
        figures.Psnr += mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
        figures.AlphaRmse += std::sqrt(alpha / pixels);
    }
    figures.Psnr /= double(pictures.size());
    figures.AlphaRmse /= double(pictures.size());
    return figures;
}

std::map<std::string, TQualityFigures>& Figures()
{
    static std::map<std::string, TQualityFigures> figures;
    return figures;
}

void BM_Encode(benchmark::State& state, std::string name, std::string pictureClass, bool dxt5, TEncoder encode)
{
    const TPictureSet pictures = PicturesOf(pictureClass);
    for (auto _ : state)
        for (const auto* picture : pictures)
            benchmark::DoNotOptimize(EncodePicture(*picture, dxt5, encode).data());
    const TQualityFigures figures = Measure(pictures, dxt5, encode);
    Figures()[name] = figures;
    state.counters["PSNR"] = figures.Psnr;
    if (dxt5)
        state.counters["alphaRMSE"] = figures.AlphaRmse;
    state.counters["MPix"] = benchmark::Counter(MegaPixels(pictures), benchmark::Counter::kIsIterationInvariantRate);
}

// Ours take blue, green, red, alpha, the order of the tool's pictures.
TEncoder Quorin(bool dxt5, quorin::TDxtQuality quality)
{
    return {[dxt5, quality](const std::uint8_t* bgra, std::uint8_t* out) {
                if (dxt5)
                    quorin::EncodeDXT5Block(bgra, quality, out);
                else
                    quorin::EncodeDXT1Block(bgra, quality, false, out);
            },
            true};
}

const char* QualityName(quorin::TDxtQuality quality)
{
    return quality == quorin::TDxtQuality::Fast ? "fast" : quality == quorin::TDxtQuality::Normal ? "normal" : "best";
}

const char* const Squish = "SquishIterativeClusterFit";
const char* const Stb = "StbHighQuality";

std::string BenchmarkName(bool dxt5, const std::string& pictureClass, const std::string& encoder)
{
    return std::string(dxt5 ? "DXT5/" : "DXT1/") + pictureClass + "/" + encoder;
}

std::string OursName(quorin::TDxtQuality quality)
{
    return std::string("Quorin/") + QualityName(quality);
}

void RegisterAll()
{
    for (bool dxt5 : {false, true})
        for (const std::string& pictureClass : Classes()) {
            auto add = [&](const std::string& encoder, TEncoder encode) {
                const std::string name = BenchmarkName(dxt5, pictureClass, encoder);
                benchmark::RegisterBenchmark(name.c_str(), BM_Encode, name, pictureClass, dxt5, encode)
                    ->Unit(benchmark::kMillisecond);
            };
            for (auto quality : {quorin::TDxtQuality::Fast, quorin::TDxtQuality::Normal, quorin::TDxtQuality::Best})
                add(OursName(quality), Quorin(dxt5, quality));
#if QUORIN_HAVE_STB
            add(Stb, {[dxt5](const std::uint8_t* rgba, std::uint8_t* out) {
                    stb_compress_dxt_block(out, rgba, dxt5 ? 1 : 0, STB_DXT_HIGHQUAL);
                }});
#endif
#if QUORIN_HAVE_SQUISH
            // No metric given: the uniform one, which aims at RGB PSNR as ours does.
            add(Squish, {[dxt5](const std::uint8_t* rgba, std::uint8_t* out) {
                    squish::Compress(rgba, out, (dxt5 ? squish::kDxt5 : squish::kDxt1) | squish::kColourIterativeClusterFit);
                }});
#endif
        }
}

// One encoder's figures on one class: quality and speed; none when it did not run.
struct TResult {
    TQualityFigures Quality;
    double Speed = 0; // MPix/s
};

class TResults {
public:
    explicit TResults(const quorin::bench::TTimesReporter& times) : times_(times) {}

    std::optional<TResult> Of(bool dxt5, const std::string& pictureClass, const std::string& encoder) const
    {
        const std::string name = BenchmarkName(dxt5, pictureClass, encoder);
        const auto figures = Figures().find(name);
        const auto time = times_.Time(name);
        if (figures == Figures().end() || !time)
            return std::nullopt;
        return TResult{figures->second, MegaPixels(PicturesOf(pictureClass)) / (*time / 1e3)}; // times in ms
    }

private:
    const quorin::bench::TTimesReporter& times_;
};

const std::vector<std::pair<std::string, std::string>>& Columns() // benchmark's encoder, heading
{
    static const std::vector<std::pair<std::string, std::string>> columns = {
        {OursName(quorin::TDxtQuality::Fast), "fast"},     {OursName(quorin::TDxtQuality::Normal), "normal"},
        {OursName(quorin::TDxtQuality::Best), "best"},     {Squish, "libsquish ICF"},
        {Stb, "stb_dxt HQ"}};
    return columns;
}

void PrintTable(const TResults& results, bool dxt5)
{
    std::printf("\n%s, one thread, per class: mean RGB PSNR dB / MPix/s%s\n", dxt5 ? "DXT5" : "DXT1",
                dxt5 ? " / mean alpha RMSE" : "");
    std::printf("%-22s %4s", "class", "pics");
    for (const auto& column : Columns())
        std::printf(" | %-*s", dxt5 ? 22 : 15, column.second.c_str());
    std::printf("\n");
    for (const std::string& pictureClass : Classes()) {
        std::printf("%-22s %4zu", pictureClass.c_str(), PicturesOf(pictureClass).size());
        for (const auto& column : Columns()) {
            const auto result = results.Of(dxt5, pictureClass, column.first);
            if (!result)
                std::printf(" | %-*s", dxt5 ? 22 : 15, "-");
            else if (dxt5)
                std::printf(" | %6.2f %7.2f %6.3f", result->Quality.Psnr, result->Speed, result->Quality.AlphaRmse);
            else
                std::printf(" | %6.2f %8.2f", result->Quality.Psnr, result->Speed);
        }
        std::printf("\n");
    }
}

// Prints the goals of one kind on one class; returns how many are not met.
int PrintGoals(const TResults& results, bool dxt5, const std::string& pictureClass)
{
    const auto squish = results.Of(dxt5, pictureClass, Squish);
    const auto stb = results.Of(dxt5, pictureClass, Stb);
    int missed = 0;
    std::printf("%s %-22s", dxt5 ? "DXT5" : "DXT1", pictureClass.c_str());
    auto goal = [&](quorin::TDxtQuality quality, const std::optional<TResult>& peer, double margin, double speedRatio) {
        const auto ours = results.Of(dxt5, pictureClass, OursName(quality));
        if (!ours || !peer) {
            std::printf(" | %-6s %-22s", QualityName(quality), "-");
            return;
        }
        const double lead = ours->Quality.Psnr - peer->Quality.Psnr, ratio = ours->Speed / peer->Speed;
        const bool met = lead >= margin && (speedRatio == 0 || ratio >= speedRatio);
        missed += met ? 0 : 1;
        char speed[16] = "";
        if (speedRatio > 0)
            std::snprintf(speed, sizeof speed, " %5.1fx", ratio);
        std::printf(" | %-6s %+6.2f dB%s %s", QualityName(quality), lead, speed, met ? "met" : "NOT");
    };
    goal(quorin::TDxtQuality::Normal, squish, 0, 20);
    goal(quorin::TDxtQuality::Fast, stb, 0, 1.8);
    goal(quorin::TDxtQuality::Best, squish, 0.25, 0);
    if (dxt5 && squish) {
        std::optional<double> worst; // our worst alpha RMSE less libsquish's
        for (auto quality : {quorin::TDxtQuality::Fast, quorin::TDxtQuality::Normal, quorin::TDxtQuality::Best})
            if (const auto ours = results.Of(dxt5, pictureClass, OursName(quality)))
                worst = std::max(worst.value_or(-1e9), ours->Quality.AlphaRmse - squish->Quality.AlphaRmse);
        if (worst) {
            missed += *worst <= 0 ? 0 : 1;
            std::printf(" | alpha %+.3f %s", *worst, *worst <= 0 ? "met" : "NOT");
        }
    }
    std::printf("\n");
    return missed;
}

void PrintReport(const quorin::bench::TTimesReporter& times)
{
    const TResults results(times);
    PrintTable(results, false);
    PrintTable(results, true);
    std::printf("\nGoals per class: normal >= libsquish ICF's PSNR at >= 20x its speed; fast >= stb_dxt HQ's at >= 1.8x;\n"
                "best >= libsquish's + 0.25 dB; DXT5 alpha RMSE of every quality <= libsquish's (shown: ours less theirs)\n");
    int missed = 0;
    for (bool dxt5 : {false, true})
        for (const std::string& pictureClass : Classes())
            missed += PrintGoals(results, dxt5, pictureClass);
    std::printf("%d goal%s not met (\"-\": not measured)\n", missed, missed == 1 ? "" : "s");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    AllPictures(); // made once, outside every measurement
    RegisterAll();
    quorin::bench::TTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintReport(reporter);
    benchmark::Shutdown();
    return 0;
}
