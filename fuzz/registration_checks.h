#pragma once
// Checks shared by the package and record harnesses on the registrations
// extension that may follow either: what a reading kept, and that a found
// extension written again reads back the same.
#include <cstdlib>
#include <cstring>
#include "format/file_words.h"
#include "format/registrations.h"

namespace registration_checks {

inline bool terminated(const char* field, size_t width)
{
    return memchr(field, 0, width) != nullptr;
}

inline bool empty(const char* field, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        if (field[i])
            return false;
    return true;
}

// Every entry kept obeys the stub's rules, ends each text field in a NUL and
// leaves the other kind's fields as zeros: the writer does not write them, so
// anything there would be lost in a round trip.
inline void checkEntries(const RegistrationList& list)
{
    unsigned count = 0;
    for (const RegistrationNode* node = list.head; node; node = node->next) {
        const Registration& e = node->entry;
        if (registrationFault(e) || ++count > RegistrationCountMax)
            __builtin_trap();
        if (!terminated(e.module, sizeof e.module) || !terminated(e.entryPoint, sizeof e.entryPoint) ||
            !terminated(e.extension, sizeof e.extension) || !terminated(e.progId, sizeof e.progId) ||
            !terminated(e.description, sizeof e.description) || !terminated(e.program, sizeof e.program) ||
            !terminated(e.icon, sizeof e.icon))
            __builtin_trap();
        bool fileType = e.kind == FileTypeKind;
        bool componentEmpty = e.placement == 0 && e.withCom == 0 && empty(e.module, sizeof e.module) &&
                              empty(e.entryPoint, sizeof e.entryPoint);
        bool fileTypeEmpty = e.iconIndex == 0 && empty(e.extension, sizeof e.extension) &&
                             empty(e.progId, sizeof e.progId) && empty(e.description, sizeof e.description) &&
                             empty(e.program, sizeof e.program) && empty(e.icon, sizeof e.icon);
        if (fileType ? !componentEmpty : !fileTypeEmpty)
            __builtin_trap();
    }
}

// The fields that count, compared as text (bytes after a NUL carry no meaning).
inline bool sameEntry(const Registration& a, const Registration& b)
{
    if (a.kind != b.kind)
        return false;
    if (a.kind == FileTypeKind)
        return !strcmp(a.extension, b.extension) && !strcmp(a.progId, b.progId) &&
               !strcmp(a.description, b.description) && !strcmp(a.program, b.program) &&
               !strcmp(a.icon, b.icon) && a.iconIndex == b.iconIndex;
    return a.placement == b.placement && a.withCom == b.withCom && !strcmp(a.module, b.module) &&
           !strcmp(a.entryPoint, b.entryPoint);
}

inline bool sameEntries(const RegistrationList& a, const RegistrationList& b)
{
    const RegistrationNode* x = a.head;
    const RegistrationNode* y = b.head;
    for (; x && y; x = x->next, y = y->next)
        if (!sameEntry(x->entry, y->entry))
            return false;
    return !x && !y;
}

// Writes list as an extension and reads it again: found, the same entries,
// and every byte written consumed. expectedSize, when not 0, is what the
// written extension must take (the bytes a found extension took in the input).
inline void checkRoundTrip(const RegistrationList& list, uint64_t expectedSize)
{
    char* written = nullptr;
    size_t writtenSize = 0;
    FILE* file = open_memstream(&written, &writtenSize);
    if (!file)
        return;
    bool ok = writeRegistrations(file, list);
    fclose(file);
    if (!ok || (expectedSize && writtenSize != expectedSize))
        __builtin_trap();
    file = fmemopen(written, writtenSize, "rb");
    if (file) {
        RegistrationList again = {};
        char where[PathWidth + 100] = "";
        const char* rule = nullptr;
        if (readRegistrations(file, again, where, &rule) != ExtensionFound || rule || where[0])
            __builtin_trap();
        if (tellPosition(file) != writtenSize || !sameEntries(list, again))
            __builtin_trap();
        fclose(file);
        releaseNodes(again);
    }
    free(written);
}

// What a reading of the extension at start left: a found one took its marker
// and length word and then exactly length bytes, and writes back the same; an
// absent one left the product's built-in list; a damaged one kept only
// entries that pass.
inline void checkReading(FILE* file, uint64_t start, bool ok, bool found, const RegistrationList& list)
{
    checkEntries(list);
    uint64_t end = tellPosition(file);
    if (end < start)
        __builtin_trap();
    if (found) {
        if (!ok || end - start < ExtensionHeadSize + 4)
            __builtin_trap();
        // The length word as the input holds it.
        uint32_t length = 0;
        if (!seekTo(file, start + 4) || readWord(file, length) != 4 || end - start != uint64_t(length) + 8)
            __builtin_trap();
        seekTo(file, end);
        checkRoundTrip(list, end - start);
    } else if (ok) {
        // Absent: at most the word that was not the marker was read.
        RegistrationList builtIn = {};
        if (end - start > 4 || !addBuiltInRegistrations(builtIn) || !sameEntries(list, builtIn))
            __builtin_trap();
        releaseNodes(builtIn);
    }
}

}  // namespace registration_checks
