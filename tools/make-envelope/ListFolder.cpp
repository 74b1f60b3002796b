/*
 * Turns a folder of list files into ListFileModel entries. With a manifest, its lines supply each
 * file name and its values; without one, every file (not subfolder) of the folder is taken. Both
 * paths read each file whole into content and return the first error as text. On error, lists
 * keeps the entries appended before it.
 */
#include "ListFolder.h"

#include <QDir>
#include <QFile>

namespace varnok {

namespace {

// On failure this returns the path with the system's reason and leaves bytes unchanged. An empty
// result means success.
QString ReadFile(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return path + QStringLiteral(": ") + file.errorString();
    bytes = file.readAll();
    return {};
}

QString ReadManifest(const QString& folder, const QString& manifestPath, QList<ListFileModel>& lists)
{
    QByteArray manifest;
    if (QString error = ReadFile(manifestPath, manifest); !error.isEmpty())
        return error;
    // Every physical line is counted, blank and comment lines included, so an error names the
    // manifest's real line. Trimming also drops the \r of CRLF manifests.
    int lineNumber = 0;
    for (const QString& rawLine : QString::fromUtf8(manifest).split(u'\n')) {
        ++lineNumber;
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList cells = line.split(u';');
        if (cells.size() != 5)
            return QStringLiteral("%1:%2: expected file_name;branch_num;branch_sum;branch_lines;date_pay")
                .arg(manifestPath)
                .arg(lineNumber);
        ListFileModel list;
        list.file_name = cells[0].trimmed();
        list.branch_num = cells[1].trimmed();
        list.branch_sum = cells[2].trimmed();
        list.branch_lines = cells[3].trimmed();
        list.date_pay = cells[4].trimmed();
        // File names resolve against folder rather than the current directory. The manifest's
        // values are kept as text, without checks.
        if (QString error = ReadFile(QDir(folder).filePath(list.file_name), list.content); !error.isEmpty())
            return error;
        lists.append(std::move(list));
    }
    return {};
}

QString ReadEveryFile(const QString& folder, const QString& defaultDatePay, QList<ListFileModel>& lists)
{
    const QDir dir(folder);
    if (!dir.exists())
        return folder + QStringLiteral(": no such folder");
    int number = 0;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        ListFileModel list;
        if (QString error = ReadFile(dir.filePath(name), list.content); !error.isEmpty())
            return error;
        list.file_name = name;
        list.branch_num = QStringLiteral("%1").arg(++number, 4, 10, QLatin1Char('0'));
        list.branch_sum = QStringLiteral("0");
        // An unterminated last line counts too: "a\nb" gives 2, "a\nb\n" gives 2, and an empty
        // file gives 0.
        const bool openLastLine = !list.content.isEmpty() && !list.content.endsWith('\n');
        list.branch_lines = QString::number(list.content.count('\n') + (openLastLine ? 1 : 0));
        list.date_pay = defaultDatePay;
        lists.append(std::move(list));
    }
    return {};
}

}  // namespace

QString ReadListFolder(const QString& folder, const QString& manifestPath, const QString& defaultDatePay,
                       QList<ListFileModel>& lists)
{
    return manifestPath.isEmpty() ? ReadEveryFile(folder, defaultDatePay, lists)
                                  : ReadManifest(folder, manifestPath, lists);
}

}  // namespace varnok
