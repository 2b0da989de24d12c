#pragma once

#include "base/textfont.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The engine's narrow view of its serial port, of the files and clock of the machine it runs on,
// and of the component's window. The engine opens no file and reads no clock of its own:
// everything goes through these interfaces, and the time is handed in with every event
// (TFaxLink::NowMs serves only the polled exchanges made before the handler runs). fax/link/
// joins them to TApdBaseDispatcher, the file system, the converter's text drawing and
// NotifyWindow; the tests play them in process on a virtual clock.

// A text file read line by line (a text cover page). A line ends at CR LF, LF or a lone CR; Eof
// holds once a request found no more data (that request yields an empty line).
class TFaxTextFile
{
public:
    virtual ~TFaxTextFile() = default;
    virtual std::string NextLine() = 0;
    virtual bool Eof() const = 0;
};

// Draws lines of text (the header line, a text cover page) into raster rows: with the built-in
// fax font, or with a system font, which needs the window system and so is drawn above the engine.
class TFaxTextDrawer
{
public:
    virtual ~TFaxTextDrawer() = default;
    // Selects the font of the lines that follow: a system font drawer takes `font`, a fax font
    // drawer its small (header) or standard (cover) size. At fine resolution glyphs are twice as
    // tall. `lineWidth` is the page's width in pixels. 0 or a code.
    virtual int SelectFont(const TFont& font, bool small, bool fine, unsigned lineWidth) = 0;
    // Raster rows per line of text in the selected font.
    virtual int CharHeight() const = 0;
    // ORs row `row` (1 to CharHeight, asked for in order) of one line of text into `dest`
    // (FaxLineBufferSize bytes). The text is UTF-8, or code page 437 bytes where it is not valid
    // UTF-8.
    virtual void DrawRow(std::string_view text, int row, std::uint8_t* dest) = 0;
};

// Files, the wall clock and text drawing, as the machine the engine runs on provides them.
class TFaxHost
{
public:
    virtual ~TFaxHost() = default;
    // Opens a fax file for binary reading: `path`, or when no file has exactly that name, the
    // entry of its folder whose name matches without regard to case. nullptr with the I/O code
    // (a negative code) in `code`.
    virtual std::FILE* OpenFaxFile(const std::string& path, int& code) = 0;
    // Opens a text file for reading line by line; nullptr with the I/O code in `code`.
    virtual std::unique_ptr<TFaxTextFile> OpenTextFile(const std::string& path, int& code) = 0;
    // The local date and time now (the header line's date and time).
    virtual std::tm LocalTime() const = 0;
    // A drawer with system fonts (`enhanced`) or with the fax font; nullptr when none can be made.
    virtual std::unique_ptr<TFaxTextDrawer> NewTextDrawer(bool enhanced) = 0;
};

// A procedure trigger handler: (message, trigger handle, lParam with the port handle in its
// high 16 bits).
using TFaxTriggerProc = void (*)(unsigned Msg, unsigned wParam, std::int32_t lParam);

class TFaxLink : public TFaxHost
{
public:
    virtual ~TFaxLink() = default;

    // Output, all or nothing: 0, or a negative code when it does not fit now or the line failed.
    virtual int PutBlock(const void* data, std::size_t size) = 0;
    virtual std::size_t OutBuffUsed() const = 0;
    virtual std::size_t OutBuffFree() const = 0;
    // The output buffer's fixed size. Used plus free, asked one after the other, is not it: the
    // port's writer may drain in between.
    virtual std::size_t OutBuffSize() const = 0;
    virtual int FlushOutBuffer() = 0;
    // 0 while the device works; once it has failed (hung up, unplugged) the code of that, for
    // good: nothing more goes out or comes in, and the handler gets one ttLineError event.
    virtual int LineError() const = 0;

    // Input.
    virtual bool CharReady() const = 0;
    virtual int GetChar(char& c) = 0; // 0, or a negative code when nothing waits
    virtual int FlushInBuffer() = 0;

    // Triggers: handles above 0, or a negative code. Ticks are 55 ms.
    virtual int AddTimerTrigger() = 0;
    virtual int AddStatusTrigger(int kind) = 0;
    virtual int RemoveTrigger(int handle) = 0;
    virtual void RemoveAllTriggers() = 0;
    virtual int SetTimerTrigger(int handle, std::int64_t ticks, bool activate) = 0;
    // A timer trigger to the millisecond, for the engine's scheduled output.
    virtual int SetTimerTriggerMs(int handle, std::int64_t ms) = 0;
    virtual int SetStatusTrigger(int handle, std::uint32_t level, bool activate) = 0;
    virtual int ChangeLengthTrigger(std::size_t length) = 0;
    virtual int RegisterProcTriggerHandler(TFaxTriggerProc proc) = 0;
    virtual int DeregisterProcTriggerHandler(TFaxTriggerProc proc) = 0;
    virtual void SetDataPointer(void* pointer, int index) = 0;
    virtual int Handle() const = 0;

    // Modem lines, line speed, flow control.
    virtual int SetDtr(bool on) = 0;
    virtual int SetRts(bool on) = 0;
    virtual bool CheckDCD() const = 0;
    virtual int SetBaud(std::int32_t baud) = 0;
    virtual std::int32_t GetBaud() const = 0;
    virtual int SWFlowEnable() = 0; // transmit direction, default levels
    virtual int SWFlowDisable() = 0;

    // Event delivery marked busy holds trigger notifications back.
    virtual void SetEventBusy(bool& wasOn, bool setOn) = 0;

    // Dispatch log.
    virtual bool DLoggingOn() const = 0;
    virtual void AddDispatchEntry(int kind, int subkind, std::uint32_t data, const void* buffer, std::size_t size) = 0;

    // Polled exchanges only (before the handler runs, on the caller's thread): the time, and one
    // pass of waiting: the window's messages and the port's pending events, letting a little
    // time pass when nothing waits.
    virtual std::int64_t NowMs() const = 0;
    virtual void Idle() = 0;
};

// The component's hidden window. Send waits for the reply up to the limit (nothing when the limit
// passed); Post returns at once. Neither may be called with a session lock held.
class TFaxWindow
{
public:
    virtual ~TFaxWindow() = default;
    virtual std::optional<std::intptr_t> Send(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam,
                                              int timeoutMs) = 0;
    virtual void Post(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};
