/*
 * Runs the check command on one unit and prints its findings as text or as JSON. RunCheck chooses
 * the input by extension: a .toml manifest is checked against files on disk, and anything else is
 * read as a package. It then prints either each finding plus a summary line, or one JSON object.
 * The exit code is 1 when any finding is an error. Both printers append the same remedy text to a
 * message.
 */
#include "CheckCommand.h"

#include <ostream>

#include <nlohmann/json.hpp>

#include "CommandBoundary.h"
#include "base/Text.h"
#include "check/CheckUnit.h"
#include "package/Manifest.h"
#include "package/PackageReader.h"
#include "CountText.h"

namespace quorin {

namespace {

// What mends a finding, where one command does.
std::string Remedy(const TFinding& finding)
{
    // Only a texture-mipmaps finding that names a file gets a remedy: a quorin picture command
    // that writes the file back over itself.
    if (finding.Code == "texture-mipmaps" && !finding.File.empty())
        return "; quorin picture " + finding.File + " " + finding.File + " adds them";
    return {};
}

void PrintSummary(const TFindings& findings, std::ostream& out)
{
    // Counts are indexed by the severity's integer value, and the summary reads slot 0 as errors,
    // 1 as warnings and 2 as notes.
    std::size_t counts[3] = {};
    for (const TFinding& finding : findings)
        ++counts[static_cast<int>(finding.Severity)];
    if (findings.empty()) {
        out << "No findings: the unit checks clean\n";
        return;
    }
    out << CountText(counts[0], "error") << ", " << CountText(counts[1], "warning") << ", "
        << CountText(counts[2], "note") << '\n';
}

void PrintJson(const TFindings& findings, std::ostream& out)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const TFinding& finding : findings) {
        nlohmann::ordered_json item;
        item["severity"] = SeverityName(finding.Severity);
        item["code"] = finding.Code;
        item["field"] = finding.Field;
        item["message"] = finding.Message + Remedy(finding);
        // Row is written only when positive, and file only when non-empty, so the JSON leaves
        // these keys out instead of giving them empty values.
        if (finding.Row > 0)
            item["row"] = finding.Row;
        if (!finding.File.empty())
            item["file"] = finding.File;
        list.push_back(std::move(item));
    }
    // Replaced, not refused: a file name from a package need not be UTF-8.
    out << nlohmann::ordered_json{{"findings", list}}.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
        << '\n';
}

} // namespace

void PrintFindings(const TFindings& findings, const std::string& source, bool withNotes, std::ostream& out)
{
    for (const TFinding& finding : findings) {
        // RunCheck always passes true, so the command prints notes too.
        if (finding.Severity == TSeverity::Note && !withNotes)
            continue;
        // A finding with no file of its own is labelled with the source path.
        out << EscapeControlCharacters(finding.File.empty() ? source : finding.File) << ": "
            << SeverityName(finding.Severity) << ": " << EscapeControlCharacters(finding.Message + Remedy(finding))
            << " [" << finding.Code << "]\n";
    }
}

int RunCheck(const std::string& source, bool json, std::ostream& out, std::ostream& err)
{
    return Guarded(err, [&] {
        // The extension is compared in lower case, so UNIT.TOML is read as a manifest.
        const bool manifest = LowerCaseText(FileExtension(source)) == "toml";
        const TFindings findings = manifest ? CheckUnit(LoadManifest(source)) : CheckPackage(ReadPackage(source));
        if (json) {
            PrintJson(findings, out);
        } else {
            PrintFindings(findings, source, true, out);
            PrintSummary(findings, out);
        }
        // An error finding gives exit code 1, while warnings and notes alone give 0.
        return HasError(findings) ? 1 : 0;
    });
}

} // namespace quorin
