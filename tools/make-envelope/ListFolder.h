#pragma once

#include <varnok/EnvelopeBuilder.h>

#include <QString>

namespace varnok {

// Reads the list files of a folder into entries of "branches".
//
// With a manifest, its lines "file_name;branch_num;branch_sum;branch_lines;date_pay"
// (UTF-8; blank lines and lines starting with "#" skipped) name the files and
// their values, in envelope order. Without one, every file of the folder
// becomes a list in name order, numbered from 1, with the sum 0, its line
// count and `defaultDatePay`.
//
// Returns the error text, empty on success.
QString ReadListFolder(const QString& folder, const QString& manifestPath, const QString& defaultDatePay,
                       QList<ListFileModel>& lists);

}  // namespace varnok
