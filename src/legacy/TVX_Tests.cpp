#include "legacy/TVX_Tests.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "app/TVX_AppHooks.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMRandom.h"
#include "core/KZMString.h"
#include "core/memory/KZMTempFiles.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "core/formats/TVX_gzip.h"

namespace {

const char* const kDefaultMessage =
    "Invalid error message. Please make sure test function sets error message and returns true or false "
    "appropiately";

// "fill" in it makes the threaded fill faulty (TVX_InstallTechnicalTests).
const char* const kFaultSwitch = "TARVIX_SELF_TEST_FAULT";

std::string technicalTestErrorMessage = kDefaultMessage;
TVX_FloatFill fill;

bool Fail(const std::string& message)
{
    technicalTestErrorMessage = message;
    return false;
}

template <class... Args>
std::string Format(const char* format, Args... args)
{
    char buffer[1000];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// The bounded formatted print with a "%s" hint; the text is not examined.
void FormattingCheck()
{
    char buffer[1000] = {};
    std::snprintf(buffer, sizeof buffer, "Click on the %s button to continue", "foo");
}

// The window-name settings parser; the result is not examined.
void CommandLineCheck()
{
    TVX_CommandLine line("Foo1=1 \"Foo2=2\" foo3=3 foowithnovalue");
    line.SetIntValue(69, "foowithnovalue");
    line.SetFlag("rightOn!");
    line.DeleteEntry("foo1");
    (void)line.GetCommandString();
}

// The data folder's sample decompresses, into the private temporary
// folder (never beside the sample: the installation may be read-only and is
// not ours to change). A missing or broken sample changes nothing.
void GzipCheck()
{
    const std::string sample = OS.GetMainPath() + "Data/Tests/Sample.crz";
    if (!TOS::FileExists(sample.c_str())) return;
    std::string copy;
    FILE* file = KZMCreatePrivateTempFile("cr2", copy);
    if (!file) return;
    std::fclose(file);
    (void)ExtractGZipFile(sample.c_str(), copy.c_str());
    std::remove(copy.c_str());
}

}  // namespace

void KZMInverseSquareRoot_B(float& x)
{
#if defined(__SSE__)
    x = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
    x = 1.0f / std::sqrt(x);
#endif
}

bool TVX_TestIntrinsicSquareRoot()
{
    constexpr size_t kCount = 1000000;
    for (size_t i = 0; i < kCount; ++i) {
        const float x = static_cast<float>(KZMrandom(10000)) * 0.01f + 0.1f;
        float a = x;
        KZMInverseSquareRoot_B(a);
        const float b = static_cast<float>(1.0 / std::sqrt(static_cast<double>(x)));
        if (std::fabs(a - b) / std::fabs(a + b) > 0.001f)
            return Fail(Format("Inverse square root clamp test failed. Values not equal x = %.4f, a = %.4f, b = %.4f",
                               static_cast<double>(x), static_cast<double>(a), static_cast<double>(b)));
    }
    return true;
}

bool TVX_TestAbsFunctions()
{
    // volatile: the check is of the running code, not of the compiler's folding.
    volatile float floatValue = -1.2345e25f;
    volatile double doubleValue = -1.2345e60;
    if (std::fabs(floatValue) < 0.0f) return Fail(Format(" KZMabs test failed for %s", "float_value"));
    if (std::fabs(doubleValue) < 0.0) return Fail(Format(" KZMabs test failed for %s", "double_value"));
    return true;
}

bool TVX_8BitalignmentTest()
{
    for (int i = 0; i < 10; ++i) {
        const unsigned long size = 1 + static_cast<unsigned long>(KZMrandom(10000));
        void* block = KZMalloc(size);
        const auto address = reinterpret_cast<uintptr_t>(block);
        KZMfree(block, size);
        if (!block) return Fail("Pointer not double word aligned");
        if (address & 7u) return Fail("Pointer not double word aligned");
    }
    return true;
}

bool TVX_UnsignedCharRollAroundTest()
{
    volatile unsigned char value = 255;
    value = static_cast<unsigned char>(value + 1);
    return value == 0 || Fail("unsigned char did not roll over from 255 to 0");
}

bool TVX_TestMultithreadedFunctions()
{
    ThreadCruncher_Initialize();
    constexpr size_t kFloats = 2097152;  // an 8 MB block: large enough to go to the pool
    KZMBytes block(static_cast<unsigned char*>(KZMalloc(kFloats * sizeof(float))));
    if (!block) return Fail("memset_float_Multithread failed: the 8 MB test block could not be allocated");
    float* values = reinterpret_cast<float*>(block.get());
    if (fill)
        fill(values + 1, 69.0f, kFloats - 2);
    else
        memset_float_Multithread(values + 1, 69.0f, kFloats - 2);
    values[0] = -1.0f;
    values[kFloats - 1] = -1.0f;
    for (size_t i = 0; i < kFloats; ++i) {
        const bool endPoint = i == 0 || i == kFloats - 1;
        const float expected = endPoint ? -1.0f : 69.0f;
        if (std::fabs(values[i] - expected) > 1e-30f)
            return Fail(Format(endPoint ? "memset_float_Multithread failed at end point i = %d"
                                        : "memset_float_Multithread failed at point i = %d",
                               static_cast<int>(i)));
    }
    return true;
}

void TVX_SetTechnicalTestFill(TVX_FloatFill function) { fill = std::move(function); }

bool TVX_PerformTechnicalTests()
{
    technicalTestErrorMessage = kDefaultMessage;
    FormattingCheck();
    (void)GetPercentageOfFreeRam();  // read from /proc/meminfo; only its availability is exercised
    CommandLineCheck();
    GzipCheck();
    if (!TVX_TestIntrinsicSquareRoot()) return false;
    if (!TVX_TestAbsFunctions()) return false;
    return TVX_8BitalignmentTest() && TVX_UnsignedCharRollAroundTest() && TVX_TestMultithreadedFunctions();
}

std::string TVX_GetTechnicalTestErrorMessage() { return technicalTestErrorMessage; }

void TVX_InstallTechnicalTests()
{
    // A pool that drops an element, on demand, so that a failed start can be
    // tried on the real program (element 1234 of the block stays unwritten).
    if (const char* fault = std::getenv(kFaultSwitch); fault && std::strcmp(fault, "fill") == 0)
        fill = [](float* destination, float value, size_t count) {
            memset_float_Multithread(destination, value, count);
            destination[1233] = 0.0f;
        };
    TVX_AssignTechnicalTests([](std::string& message) {
        const bool passed = TVX_PerformTechnicalTests();
        if (!passed) message = technicalTestErrorMessage;
        return passed;
    });
}
