#pragma once

#include <QString>
#include <QStringList>

// Where the scanner utility leaves the scanned page: it records the page's folder and base name
// under its own settings key.
inline const QString kScannerKey = QStringLiteral("\\Software\\Z310\\RudOvu_Z310\\Fax");

struct TScanLocation {
    QString ScanPath;      // the folder, always ending in exactly one "/"
    QString ScanName;      // the base name, without extension
    bool Recorded = false; // the scanner utility's key exists

    // The page without extension, ending in ".": the page is Base() + "bmp".
    QString Base() const { return ScanPath + ScanName + QLatin1Char('.'); }
};

// Reads the scanner utility's key without creating it; absent, both texts are empty (the folder
// then is "/").
TScanLocation ReadScanLocation();

// The file that holds the scanner utility's key, for messages that tell the user where it lives.
QString ScannerSettingsFile();

// The working files a closing main window deletes: the fax history, trace and log in the current
// folder and, when the scanner recorded a folder, the converted page and the files fax runs leave
// in that folder and its "fax" subfolder.
QStringList WorkingFiles(const TScanLocation& scan);

// Deletes each file that exists; a file that cannot be deleted is left without complaint.
void DeleteWorkingFiles(const TScanLocation& scan);

// What the Send click says when the scanner utility has recorded no page: the file it looked
// for and where the record lives.
QString NoScannedPageMessage(const TScanLocation& scan);
