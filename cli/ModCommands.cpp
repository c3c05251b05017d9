/*
 * Runs the mod-wide commands: extracting one unit into a folder, listing a mod's units, and
 * checking every unit in a mod. The check prints each finding with its data file, line and block,
 * then totals, either as text or as a JSON object with a summary. Its exit code is 1 when any
 * finding is an error. Extraction prints notes on out and missing parts on err, and returns 0
 * either way.
 */
#include "ModCommands.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "CommandBoundary.h"
#include "check/CheckMod.h"
#include "extract/Extract.h"
#include "gamedata/ModData.h"
#include "CountText.h"

namespace quorin {

namespace {

void PrintModText(const TModCheck& check, std::ostream& out)
{
    // The severities are tallied while printing, so one pass gives both the lines and the totals;
    // slot 0 is errors, 1 warnings and 2 notes.
    std::size_t counts[3] = {};
    for (const TModFinding& item : check.Findings) {
        const TFinding& finding = item.Finding;
        ++counts[static_cast<int>(finding.Severity)];
        out << item.DataFile;
        // A line of zero or less is left out: "data.txt: error: ..." against "data.txt:12: error:
        // ...".
        if (item.Line > 0)
            out << ':' << item.Line;
        out << ": " << SeverityName(finding.Severity) << ": ";
        if (!item.Block.empty())
            out << EscapeControlCharacters(item.Block) << ": ";
        out << EscapeControlCharacters(finding.Message);
        // The file is added in parentheses only when the message does not already contain it, so
        // it is not printed twice.
        if (!finding.File.empty() && finding.Message.find(finding.File) == std::string::npos)
            out << " (" << EscapeControlCharacters(finding.File) << ')';
        out << " [" << finding.Code << "]\n";
    }
    out << CountText(check.Units, "unit") << ", " << CountText(check.ModelBlocks, "model block") << ": "
        << CountText(counts[0], "error") << ", " << CountText(counts[1], "warning") << ", "
        << CountText(counts[2], "note") << '\n';
}

void PrintModJson(const TModCheck& check, std::ostream& out)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    std::size_t counts[3] = {};
    // Unlike the text form, the message is stored as given and the file goes in its own key.
    for (const TModFinding& item : check.Findings) {
        const TFinding& finding = item.Finding;
        ++counts[static_cast<int>(finding.Severity)];
        nlohmann::ordered_json entry;
        entry["severity"] = SeverityName(finding.Severity);
        entry["code"] = finding.Code;
        // The block, line and file keys appear only when set.
        if (!item.Block.empty())
            entry["block"] = item.Block;
        entry["data_file"] = item.DataFile;
        if (item.Line > 0)
            entry["line"] = item.Line;
        if (!finding.File.empty())
            entry["file"] = finding.File;
        entry["message"] = finding.Message;
        list.push_back(std::move(entry));
    }
    // The summary carries the same totals the text form prints on its last line.
    nlohmann::ordered_json summary{{"units", check.Units},
                                   {"model_blocks", check.ModelBlocks},
                                   {"errors", counts[0]},
                                   {"warnings", counts[1]},
                                   {"notes", counts[2]}};
    out << nlohmann::ordered_json{{"findings", list}, {"summary", summary}}.dump(
               2, ' ', false, nlohmann::json::error_handler_t::replace)
        << '\n';
}

} // namespace

int RunExtract(const std::string& type, const std::string& mod, const std::string& folder, std::ostream& out,
               std::ostream& err)
{
    return Guarded(err, [&] {
        const TExtractResult result = ExtractUnit(mod, type, folder);
        // The folder is printed as given; only notes and gap texts are escaped.
        out << "Wrote " << folder << "/unit.toml and " << CountText(result.Files.size(), "file") << '\n';
        for (const std::string& note : result.Notes)
            out << "note: " << EscapeControlCharacters(note) << '\n';
        // Each missing part goes to err together with every place that was looked for it.
        for (const TExtractGap& gap : result.Gaps)
            err << "missing: " << EscapeControlCharacters(gap.What) << "; looked for "
                << EscapeControlCharacters(JoinedNames(gap.Looked)) << '\n';
        if (!result.Gaps.empty())
            err << CountText(result.Gaps.size(), "part") << " not found; quorin check " << folder
                << "/unit.toml names them too\n";
        // Returns 0 even when parts were missing; the gap lines on err are the only sign.
        return 0;
    });
}

int RunListUnits(const std::string& mod, std::ostream& out, std::ostream& err)
{
    return Guarded(err, [&] {
        // Prints one line per unit with five tab-separated columns: type, dictionary, name, model
        // and the joined model files, each passed through EscapeControlCharacters.
        for (const TUnitListing& unit : ListUnits(mod))
            out << EscapeControlCharacters(unit.Type) << '\t' << EscapeControlCharacters(unit.Dictionary) << '\t'
                << EscapeControlCharacters(unit.Name) << '\t' << EscapeControlCharacters(unit.Model) << '\t'
                << EscapeControlCharacters(JoinedNames(unit.ModelFiles)) << '\n';
        return 0;
    });
}

int RunCheckMod(const std::string& mod, bool json, std::ostream& out, std::ostream& err)
{
    return Guarded(err, [&] {
        const TModCheck check = CheckMod(mod);
        if (json)
            PrintModJson(check, out);
        else
            PrintModText(check, out);
        // Any single error finding makes the exit code 1.
        bool error = false;
        for (const TModFinding& item : check.Findings)
            error = error || item.Finding.Severity == TSeverity::Error;
        return error ? 1 : 0;
    });
}

} // namespace quorin
