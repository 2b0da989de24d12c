#pragma once

#include "app/scanpage.h"
#include "app/storedsettings.h"
#include "platform/settings/registry.h"

#include <QImage>
#include <QPainter>

// A scanned page (1 bit per pixel, `rows` high, bars across it) saved as `dir`/page.bmp and
// recorded where the scanner utility records it; the virtual modem "VModem" is the chosen modem.
inline bool PrepareScannedPage(const QString& dir, int rows)
{
    QImage page(1728, rows, QImage::Format_Mono);
    page.fill(0);
    page.setColor(0, qRgb(255, 255, 255));
    page.setColor(1, qRgb(0, 0, 0));
    QPainter p(&page);
    for (int y = 40; y < rows - 60; y += 60)
        p.fillRect(150, y, 1200 - (y % 400), 24, Qt::color1);
    p.end();
    TRegistry reg;
    reg.OpenKey(kScannerKey, true);
    reg.WriteString("Filepath", dir);
    reg.WriteString("Filename", "page");
    // The machine may have serial ports of its own.
    reg.OpenKey(kSettingsKey, true);
    reg.WriteString("Device", "VModem");
    return page.save(dir + "/page.bmp", "BMP");
}
