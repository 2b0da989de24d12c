// Runs of the send component through telvane-vmodem: the modem as a child process on a
// pseudo-terminal, a port and a component on it, and the pages it received.
#pragma once

#include "fax/components/adfax.h"
#include "fax/components/adfax_log.h"
#include "platform/serial/comport.h"
#include "tests/engine/sent_image.h"
#include "tests/vmodem/vmodem_harness.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The number of pages of an APF file.
int apfPageCount(const std::string& path);
// Page `index` of an APF file as a receiver sees it sent without a header line: the 8 blank
// rows of the top margin, then the page's own rows, pixel for pixel.
::testing::AssertionResult arrivedAsSent(const vmtest::Bitmap& received, const std::string& path, std::size_t index);
// Writes a text file of `pages` pages (form feeds between) and converts it into an APF file.
std::string makeFax(const std::string& folder, const std::string& name, int pages);
// The history with every date-and-time text made "T".
std::string historyWithoutTimes(const std::string& path);
// Runs the event loop until `done` or the limit.
bool pumpUntil(const std::function<bool()>& done, int limitMs);

struct FaxRun : ::testing::Test {
    QTemporaryDir dir;
    vmtest::VmodemProcess modem;
    TApdBaseComponent root;
    TApdComPort* port = nullptr;
    TApdFaxLog* log = nullptr;
    TApdTelvane* fax = nullptr;
    bool finished = false;
    int finishCode = 1;

    FaxRun();
    ~FaxRun() override;
    std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
    // Starts the modem offering `faxClass` ("1", "2", "2.0") with more options, opens the port
    // and makes the component.
    void startModem(const std::string& faxClass, const std::vector<std::string>& options = {});
    // StartTransmit and the event loop until OnFaxFinish.
    void run();
    std::vector<vmtest::TiffPage> received(int call = 1);
};
