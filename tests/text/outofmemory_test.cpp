// Allocation failure inside the converter functions becomes ecOutOfMemory, never an exception
// through functions that return codes, and the output file is discarded. This program replaces
// the global operator new so that the n-th allocation of a conversion can be made to fail.

#include "../convert/bmpfixtures.h"
#include "base/adexcept_codes.h"
#include "fax/convert/awfaxcvt.h"
#include "fax/convert/awfaxcvt_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

namespace {

// Each allocation counts down; the one that finds 0 throws and leaves -1, so no later allocation
// fails.
long allocationsLeft = -1; // fail when it reaches 0; -1: never

} // namespace

void* operator new(std::size_t n)
{
    if (allocationsLeft >= 0 && allocationsLeft-- == 0)
        throw std::bad_alloc();
    // Asking for at least 1 byte keeps new of size 0 from seeing a null malloc result as failure.
    if (void* p = std::malloc(n != 0 ? n : 1))
        return p;
    throw std::bad_alloc();
}
// The nothrow form goes through the counting operator, so its allocations also fail in turn and
// give null.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
// Every delete form uses free, matching the malloc in operator new.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace {

namespace fs = std::filesystem;

struct Converter {
    int (*init)(TAbsFaxCvt*&);
    void (*done)(TAbsFaxCvt*&);
    const char* input;
};

// Converts with the n-th allocation failing, for n = 0, 1, 2 ... until one succeeds.
void failEachAllocationInTurn(const Converter& c, const fs::path& dir)
{
    const fs::path out = dir / "out.APF";
    const fs::path in = dir / c.input;
    for (long n = 0;; ++n) {
        TAbsFaxCvt* cvt = nullptr;
        ASSERT_EQ(c.init(cvt), 0);
        acOptionsOff(cvt, coYield);
        // The font is loaded before allocationsLeft is set, so that init and font loading are
        // never the calls made to fail.
        if (c.init == fcInitTextConverter) {
            ASSERT_EQ(fcLoadFont(cvt, "", fcStandardFont, false), 0);
        }
        int rc = 0;
        allocationsLeft = n;
        try {
            rc = acConvertToFile(cvt, in.c_str(), out.c_str());
        } catch (...) {
            // The counter is disarmed first, so gtest's own allocations for the message cannot
            // fail.
            allocationsLeft = -1;
            ADD_FAILURE() << c.input << ": an exception left the converter at allocation " << n;
            rc = 1;
        }
        // A negative count means allocation n was reached and failed; otherwise the conversion
        // used fewer than n + 1 allocations.
        const bool failed = allocationsLeft < 0;
        allocationsLeft = -1;
        c.done(cvt);
        // A run with no failed allocation must succeed and write the file, which ends the loop.
        if (!failed) {
            EXPECT_EQ(rc, 0) << c.input;
            EXPECT_TRUE(fs::exists(out)) << c.input;
            fs::remove(out);
            return;
        }
        EXPECT_TRUE(rc == 0 || rc == ecOutOfMemory) << c.input << ": code " << rc << " at allocation " << n;
        EXPECT_EQ(fs::exists(out), rc == 0) << c.input << " at allocation " << n;
        // The directory holds the two inputs, plus out.APF only on success, so nothing else may be
        // left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), rc == 0 ? 3 : 2)
            << c.input << ": files left at allocation " << n;
        fs::remove(out);
        // rc is 1 only after an exception, which has already been reported.
        if (rc == 1)
            return;
    }
}

} // namespace

TEST(OutOfMemory, EveryFailedAllocationGivesACodeAndNoFile)
{
    const fs::path dir = fs::temp_directory_path() / ("telvane-oom-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "page.txt") << "one\ttab\n" << std::string(2000, 'x') << "\fnext page\n";
    const BmpBytes bmp = monoBmp(40, 3, {{1, 1}});
    std::ofstream(dir / "page.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    failEachAllocationInTurn({fcInitTextConverter, fcDoneTextConverter, "page.txt"}, dir);
    failEachAllocationInTurn({bcInitBmpConverter, bcDoneBmpConverter, "page.bmp"}, dir);
    fs::remove_all(dir);
}
