/*
 * Prints a report of a package, as aligned text or as one JSON object, by reading the package
 * twice through visitors. `CheckWhole` runs a first `ReadPackage` pass into a `TSummary`, which
 * keeps the package fields, model fields and model size and rewinds the stream on both sides. The
 * printer then writes that summary and is handed to a second `ReadPackage` pass, which calls its
 * row and line hooks in package order. The JSON printer also needs `End` after the second pass to
 * close its last array and the object.
 */
#include "PackageReport.h"

#include <algorithm>
#include <array>
#include <ostream>

#include "base/Text.h"
#include "imaging/DDS.h"
#include "imaging/TGA.h"
#include "package/PackageReader.h"
#include "package/UnitFields.h"
#include "package/UnitSheet.h"
#include "CountText.h"

namespace quorin {

namespace {

// Enough of any embedded picture for its header.
constexpr std::int64_t PictureHeadBytes = 128;

// Parses a TGA header from only the leading bytes the reader kept in `Head`, so the width, height
// and kind come from those bytes alone.
TPictureHeader CardPicture(const TEmbeddedFile& file) { return InspectTGAHeader(file.Head.data(), file.Head.size()); }

// Unlike the TGA card, the DDS inspector also gets the embedded file's full `Size`, so it can
// judge the header against the whole file and not just the kept head.
TPictureHeader TexturePicture(const TEmbeddedFile& file)
{
    return InspectDDSHeader(file.Head.data(), file.Head.size(), file.Size);
}

// Two names for each text block: `Key` names the JSON array, `Title` heads the block in the text
// report.
struct TBlockNames {
    std::string_view Key;
    std::string_view Title;
};

// `NamesOf` indexes this array by the numeric value of `TTextBlockKind`, so the entries must stay
// in the same order as that enum's enumerators.
constexpr std::array<TBlockNames, 3> BlockNames = {{
    {"model_battle", "Model description (descr_model_battle.txt)"},
    {"unit_descr", "Unit description (export_descr_model_unit.txt)"},
    {"unit_text", "Unit text (text\\export_units.txt)"},
}};

// Expects `block` to convert to 0, 1 or 2, matching the three entries of `BlockNames`.
const TBlockNames& NamesOf(TTextBlockKind block) { return BlockNames[static_cast<std::size_t>(block)]; }

// The first pass: checks the whole package and keeps what is printed before
// the rows, which the package holds after them. No file bytes, no rows.
class TSummary : public TPackageVisitor {
public:
    TPackageFields Values;
    TPackageModelFields ModelValues;
    // Taken from the model's `TEmbeddedFile`, whose bytes are not kept; the size is all the
    // summary prints.
    std::int64_t ModelSize = 0;

    void Fields(TPackageFields&& fields) override { Values = std::move(fields); }
    void Model(TEmbeddedFile&& model) override { ModelSize = model.Size; }
    void ModelFields(TPackageModelFields&& model) override { ModelValues = std::move(model); }
};

// Rewinds before the pass so it reads from the start whatever the stream's position was, and
// rewinds after it so the printer's `ReadPackage` pass also starts at byte 0.
TSummary CheckWhole(TStream& package)
{
    TSummary summary;
    package.Seek(0, TSeekOrigin::Beginning);
    ReadPackage(package, summary);
    package.Seek(0, TSeekOrigin::Beginning);
    return summary;
}

// Uses `version` directly as an index into `GameVersionItems`, so it must be a value that table
// holds.
std::string GameVersionText(std::int32_t version)
{
    return std::string(GameVersionItems[static_cast<std::size_t>(version)]);
}

// ---- text --------------------------------------------------------------------

std::string PictureText(const TPictureHeader& picture)
{
    // A header that does not decode prints its escaped error. Otherwise it prints size and kind,
    // e.g. width 256, height 128 gives "(256x128, " followed by the kind and ")".
    if (!picture.Error.empty())
        return "(does not decode: " + EscapeControlCharacters(picture.Error) + ")";
    return "(" + std::to_string(picture.Width) + "x" + std::to_string(picture.Height) + ", " + picture.Kind + ")";
}

class TTextPrinter : public TPackageVisitor {
public:
    explicit TTextPrinter(std::ostream& out) : out_(out) {}

    // Asks the reader to keep the first 128 bytes of every embedded file, which the TGA and DDS
    // header parsers read from `Head`.
    std::int64_t HeadBytesWanted() const override { return PictureHeadBytes; }

    void Summary(const TSummary& summary)
    {
        const auto& f = summary.Values;
        // Each descriptive field pairs a label with a pointer to a `TPackageFields` member;
        // `f.*field.InPackage` reads that member from the summary.
        for (const auto& field : DescriptiveFields)
            Field(field.Label, f.*field.InPackage);
        Field("Game version:", std::to_string(f.GameVersion) + " (" + GameVersionText(f.GameVersion) + ")");
        Field(ModelNameField.Label, summary.ModelValues.*ModelNameField.InPackage);
        Field("Model file:", CountText(summary.ModelSize, "byte"));
        Field(SkeletonsField.Label, summary.ModelValues.*SkeletonsField.InPackage);
        Field("Custom skeletons:", summary.ModelValues.CustomSkeletons ? "yes" : "no");
    }

    void UiCardRows(std::int32_t count) override { Field("UI card rows:", std::to_string(count)); }
    void UiCardRow(std::int32_t index, std::string&& faction, TEmbeddedFile&& info, TEmbeddedFile&& unit) override
    {
        // Rows are numbered from 1 for reading, so index 0 prints as "1.".
        out_ << "  " << index + 1 << ". " << EscapeControlCharacters(faction) << "\n"
             << "     INFO card:  " << CountText(info.Size, "byte") << ' ' << PictureText(CardPicture(info)) << "\n"
             << "     #unit card: " << CountText(unit.Size, "byte") << ' ' << PictureText(CardPicture(unit)) << '\n';
    }
    void TextureRows(std::int32_t count) override { Field("Texture rows:", std::to_string(count)); }
    void TextureRow(std::int32_t index, std::string&& faction, TEmbeddedFile&& texture) override
    {
        out_ << "  " << index + 1 << ". " << EscapeControlCharacters(faction) << "\n     texture:    "
             << CountText(texture.Size, "byte") << ' ' << PictureText(TexturePicture(texture)) << '\n';
    }
    void Lines(TTextBlockKind block, std::int32_t count) override
    {
        out_ << NamesOf(block).Title << ": " << CountText(count, "line") << '\n';
    }
    // The block and the line index are not needed here, because each line is simply indented under
    // the block's heading written by `Lines`.
    void Line(TTextBlockKind, std::int32_t, std::string&& line) override
    {
        out_ << "  | " << EscapeControlCharacters(line) << '\n';
    }

private:
    // Pads each name so values start in column 18. For example, "Game version:" has 13 characters
    // and gets 18 - 13 = 5 spaces. A name of 17 or more characters gets one space, so it never
    // touches its value.
    void Field(std::string_view name, std::string_view value)
    {
        out_ << name << std::string(18 - std::min<std::size_t>(17, name.size()), ' ')
             << EscapeControlCharacters(value) << '\n';
    }

    std::ostream& out_;
};

// ---- JSON --------------------------------------------------------------------

// A JSON string. The reader has checked the text as strict UTF-8, so only
// quotes, backslashes and control characters need escapes.
std::string JsonText(std::string_view text)
{
    constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    // Two extra bytes for the surrounding quotes; escapes may still grow the string past this.
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        // The unsigned copy is needed because `char` may be signed; bytes of 0x80 and above (UTF-8
        // sequences) must pass through unchanged, not be taken as negative.
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\u00";
                out += Hex[byte >> 4];
                out += Hex[byte & 15];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

// Each picture becomes either an object with just "error" or an object with "width", "height" and
// "kind", never both.
std::string PictureJson(const TPictureHeader& picture)
{
    if (!picture.Error.empty())
        return "{\"error\": " + JsonText(picture.Error) + "}";
    return "{\"width\": " + std::to_string(picture.Width) + ", \"height\": " + std::to_string(picture.Height) +
           ", \"kind\": " + JsonText(picture.Kind) + "}";
}

// One object with the manifest's key names, written member by member and
// row by row as the package is read.
class TJsonPrinter : public TPackageVisitor {
public:
    explicit TJsonPrinter(std::ostream& out) : out_(out) {}

    std::int64_t HeadBytesWanted() const override { return PictureHeadBytes; }

    // Opens the top-level object, so it must run before `ReadPackage` feeds rows. Its members also
    // come before any array, which `OpenArray`'s leading comma relies on.
    void Summary(const TSummary& summary)
    {
        const auto& f = summary.Values;
        out_ << "{";
        for (const auto& field : DescriptiveFields)
            Member(field.Key, JsonText(f.*field.InPackage));
        Member("game_version", std::to_string(f.GameVersion));
        Member("game_version_text", JsonText(GameVersionText(f.GameVersion)));
        Member(ModelNameField.Key, JsonText(summary.ModelValues.*ModelNameField.InPackage));
        Member("model_file_size", std::to_string(summary.ModelSize));
        Member(SkeletonsField.Key, JsonText(summary.ModelValues.*SkeletonsField.InPackage));
        Member("custom_skeletons", summary.ModelValues.CustomSkeletons ? "true" : "false");
    }

    // Closes whichever array is still open, then the object. Without this call the output is not
    // valid JSON.
    void End()
    {
        CloseArray();
        out_ << "\n}\n";
    }

    // The count is not written, because a JSON array shows its own length.
    void UiCardRows(std::int32_t) override { OpenArray("card"); }
    void UiCardRow(std::int32_t, std::string&& faction, TEmbeddedFile&& info, TEmbeddedFile&& unit) override
    {
        Element("{\"faction\": " + JsonText(faction) + ", \"info_size\": " + std::to_string(info.Size) +
                ", \"info_picture\": " + PictureJson(CardPicture(info)) + ", \"unit_size\": " +
                std::to_string(unit.Size) + ", \"unit_picture\": " + PictureJson(CardPicture(unit)) + "}");
    }
    void TextureRows(std::int32_t) override { OpenArray("texture"); }
    void TextureRow(std::int32_t, std::string&& faction, TEmbeddedFile&& texture) override
    {
        Element("{\"faction\": " + JsonText(faction) + ", \"file_size\": " + std::to_string(texture.Size) +
                ", \"file_picture\": " + PictureJson(TexturePicture(texture)) + "}");
    }
    // The array for each text block is named by the block's `Key`, e.g. "unit_text".
    void Lines(TTextBlockKind block, std::int32_t) override { OpenArray(NamesOf(block).Key); }
    void Line(TTextBlockKind, std::int32_t, std::string&& line) override { Element(JsonText(line)); }

private:
    // `firstMember_` keeps a comma off the first member only. The value is written as given, so
    // callers pass it already quoted or as a bare number or boolean.
    void Member(std::string_view key, std::string_view value)
    {
        out_ << (firstMember_ ? "\n  " : ",\n  ") << '"' << key << "\": " << value;
        firstMember_ = false;
    }
    // Closes any previous array first, so one `OpenArray` per section is enough. It always writes
    // a leading comma because the summary's members precede it.
    void OpenArray(std::string_view key)
    {
        CloseArray();
        out_ << ",\n  \"" << key << "\": [";
        inArray_ = true;
        emptyArray_ = true;
    }
    // The first element of each array follows the bracket on a new line with no comma.
    void Element(std::string_view value)
    {
        out_ << (emptyArray_ ? "\n    " : ",\n    ") << value;
        emptyArray_ = false;
    }
    // An array with no elements closes as "[]" on the key's line; a filled one closes on its own
    // line. Calling it with no array open writes nothing.
    void CloseArray()
    {
        if (inArray_)
            out_ << (emptyArray_ ? "]" : "\n  ]");
        inArray_ = false;
    }

    std::ostream& out_;
    bool firstMember_ = true;
    bool inArray_ = false;
    bool emptyArray_ = true;
};

} // namespace

// The summary pass must finish before any output, because the values printed first sit after the
// rows in the package.
void PrintPackageText(TStream& package, std::ostream& out)
{
    TSummary summary = CheckWhole(package);
    TTextPrinter printer(out);
    printer.Summary(summary);
    ReadPackage(package, printer);
}

// Same two passes as the text report, with `End` after the second pass to close the JSON.
void PrintPackageJson(TStream& package, std::ostream& out)
{
    TSummary summary = CheckWhole(package);
    TJsonPrinter printer(out);
    printer.Summary(summary);
    ReadPackage(package, printer);
    printer.End();
}

} // namespace quorin
