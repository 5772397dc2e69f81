#pragma once
// What every fuzz harness shares. A harness is one file <name>_fuzz.cpp whose
// entry is tarvix_fuzz::<name>::Run(data, size); it also defines libFuzzer's
// LLVMFuzzerTestOneInput unless TARVIX_FUZZ_REPLAY is defined, so the replay
// test can include every harness into one GoogleTest program.
//
// A harness returns 0 for every input. A broken property of the reader (a
// failure that changed what it promised to leave alone, sizes that disagree)
// stops the process through TARVIX_FUZZ_CHECK, which both libFuzzer and the
// replay test report as a crash with the failed condition.
//
// Header-only, so each program compiles it once per harness without clashes.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/KZMCoreHooks.h"
#include "core/KZMMath.h"
#include "core/memory/KZMMemory.h"
#include "core/TOS.h"
#include "core/TOSBackend.h"

#define TARVIX_FUZZ_CHECK(condition)                                                                \
    do {                                                                                             \
        if (!(condition)) {                                                                          \
            fprintf(stderr, "%s:%d: fuzz property failed: %s\n", __FILE__, __LINE__, #condition);    \
            abort();                                                                                 \
        }                                                                                            \
    } while (0)

namespace tarvix_fuzz {

// Answers every box with its default button without printing it (the plain
// back end prints each one, which would slow the runs down to the terminal).
class QuietBackend : public TOSBackend {
public:
    TOSAnswer ShowMessageBox(const TOSMessageBox& box) override { return box.defaultButton; }
    std::string ShowFileDialog(const TOSFileDialogRequest&) override { return {}; }
    bool ShowColourDialog(const unsigned char*, unsigned char*) override { return false; }
    bool SetClipboardText(const std::string&) override { return false; }
    bool GetClipboardText(std::string&) override { return false; }
    bool IsKeyDown(TOSKey) override { return false; }
    bool LaunchURL(const std::string&) override { return false; }
    bool LaunchApp(const std::string&) override { return false; }
    void Beep() override {}
    std::string GetUserConfigFolder() override { return "/nonexistent/"; }
    std::string GetDocumentsFolder() override { return "/nonexistent/"; }
};

// Installs the quiet back end and drops the message lines; once per process.
inline void Quiet()
{
    static QuietBackend backend;
    static const bool installed = [] {
        TOS_SetBackend(&backend);
        OS.AssignOnWarningMessage(nullptr);
        OS.AssignOnPrintMessage(nullptr);
        return true;
    }();
    (void)installed;
}

// The tables layer compositing reads, which the program builds at start-up; once per process.
inline void CompositingTables()
{
    static const bool built = [] {
        CreateDivideBy255Table();
        Create_Adjust_Saturation_Before_Lightness_To_Target_Table();
        return true;
    }();
    (void)built;
}

// While it lives, every new block of the memory module holds `byte`, as a
// block reused after others held it would: what a reader gives must not
// depend on it, so reading an input under two such bytes must give the same.
class OldMemory {
public:
    explicit OldMemory(unsigned char byte)
    {
        Byte() = byte;
        KZMSetAllocator(Allocate);
    }
    ~OldMemory() { KZMSetAllocator(nullptr); }
    OldMemory(const OldMemory&) = delete;
    OldMemory& operator=(const OldMemory&) = delete;

private:
    static unsigned char& Byte()
    {
        static unsigned char byte = 0;
        return byte;
    }
    static void* Allocate(size_t size)
    {
        void* block = malloc(size);
        if (block) memset(block, Byte(), size);
        return block;
    }
};

// The input as a read-only FILE* (a memory stream; a temporary file when
// empty, which a memory stream cannot be). Closed with the object.
class InputFile {
public:
    InputFile(const uint8_t* data, size_t size) : bytes(data, data + size)
    {
        file = bytes.empty() ? tmpfile() : fmemopen(bytes.data(), bytes.size(), "rb");
        TARVIX_FUZZ_CHECK(file != nullptr);
    }
    ~InputFile() { fclose(file); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    FILE* get() const { return file; }

private:
    std::vector<char> bytes;
    FILE* file = nullptr;
};

// A private folder of this process for readers that take a path; removed at
// exit. In memory where the system offers it: the program's safe saves sync
// every file they write, which on a disk costs more than the whole run.
inline const std::string& ScratchFolder()
{
    static const std::string folder = [] {
        std::string made;
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::string name = std::string(base) + "/tarvix-fuzz-XXXXXX";
            if (mkdtemp(name.data())) {
                made = name;
                break;
            }
        }
        TARVIX_FUZZ_CHECK(!made.empty());
        static std::string removal;
        removal = "rm -rf '" + made + "'";
        atexit([] {
            if (system(removal.c_str()) != 0) fprintf(stderr, "could not remove %s\n", removal.c_str());
        });
        return made + "/";
    }();
    return folder;
}

// Writes the bytes to ScratchFolder() + name (replacing it) and returns the path.
inline std::string WriteScratchFile(const char* name, const uint8_t* data, size_t size)
{
    std::string path = ScratchFolder() + name;
    FILE* file = fopen(path.c_str(), "wb");
    TARVIX_FUZZ_CHECK(file != nullptr);
    TARVIX_FUZZ_CHECK(size == 0 || fwrite(data, 1, size, file) == size);
    TARVIX_FUZZ_CHECK(fclose(file) == 0);
    return path;
}

// The bytes of a whole file; empty when it cannot be read.
inline std::string ReadScratchFile(const std::string& path)
{
    std::string bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return bytes;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    fclose(file);
    return bytes;
}

// What a writer writes to a FILE*, as bytes.
template <class Write>
std::string Captured(Write&& write)
{
    char* text = nullptr;
    size_t length = 0;
    FILE* file = open_memstream(&text, &length);
    TARVIX_FUZZ_CHECK(file != nullptr);
    write(file);
    TARVIX_FUZZ_CHECK(fclose(file) == 0);
    std::string bytes(text, length);
    free(text);
    return bytes;
}

}  // namespace tarvix_fuzz
