#pragma once

#include <string_view>

namespace qb::export_files {

// The destination format of a local export. "pst" and any unknown value are
// written like EML but never count a message as already saved.
enum class ExportFormat {
    eml,
    mbox,
    other,
};

constexpr ExportFormat export_format_from_text(std::string_view text)
{
    if (text == "eml")
        return ExportFormat::eml;
    if (text == "mbox")
        return ExportFormat::mbox;
    return ExportFormat::other;
}

// The format's name in folder names and the manifest: "mbox" or "eml".
constexpr std::string_view format_name(ExportFormat format)
{
    return format == ExportFormat::mbox ? "mbox" : "eml";
}

} // namespace qb::export_files
