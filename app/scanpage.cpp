/*
 * Reads where the scanner utility left its page. From that it derives the working files the
 * program removes and the message shown when no page is recorded. The folder from ReadScanLocation
 * always ends in "/", and WorkingFiles and Base rely on that when they join names to it.
 */
#include "app/scanpage.h"

#include "app/stringids.h"
#include "base/edition.h"
#include "platform/settings/registry.h"
#include "platform/settings/stringtable.h"

#include <QFile>

TScanLocation ReadScanLocation()
{
    TScanLocation scan;
    {
        TRegistry reg;
        if (reg.OpenKey(kScannerKey, false)) {
            scan.Recorded = true;
            scan.ScanPath = reg.ReadString(QStringLiteral("Filepath"));
            scan.ScanName = reg.ReadString(QStringLiteral("Filename"));
        }
    }
    // An empty path becomes "/", so a missing key yields the root folder.
    if (!scan.ScanPath.endsWith(QLatin1Char('/')))
        scan.ScanPath += QLatin1Char('/');
    return scan;
}

QString ScannerSettingsFile()
{
    return TRegistry::FileForKey(kScannerKey);
}

QStringList WorkingFiles(const TScanLocation& scan)
{
    QStringList files{QStringLiteral("APDFAX.HIS"), QStringLiteral("TELVANE.LOG"), QStringLiteral("TELVANE.TRC")};
    // Without a recorded folder the folder is the file system's root, where this program never
    // writes: nothing of other programs there is touched.
    if (!scan.Recorded)
        return files;
    const QString& dir = scan.ScanPath;
    const QString fax = dir + QStringLiteral("fax/");
    // The converted page sits beside the scanned one, under the same base name with ".APF".
    files << dir + scan.ScanName + QStringLiteral(".APF");
    for (const char* name : {"APDFAX.HIS", "TELVANE.TRC", "TELVANE.LOG"})
        files << dir + QLatin1String(name) << fax + QLatin1String(name);
    // Numbers 1 to 199 for each of the seven patterns give 1393 names, for example fax/fax12.bmp.
    for (int n = 1; n <= 199; ++n) {
        for (const char* pattern : {"FAXCOVER%1.apf", "FAXCOVER%1.bmp", "fax%1.bmp", "fax%1.apf", "bfax%1.apf",
                                    "conver%1.bmp", "conver%1.apf"})
            files << fax + QString::fromLatin1(pattern).arg(n);
    }
    return files;
}

void DeleteWorkingFiles(const TScanLocation& scan)
{
    // A missing file is simply not removed; the result of each removal is ignored.
    for (const QString& file : WorkingFiles(scan))
        QFile::remove(file);
}

QString NoScannedPageMessage(const TScanLocation& scan)
{
    return EditionText(StringKey::NoScannedPage).arg(scan.Base() + QStringLiteral("bmp"), ScannerSettingsFile());
}
