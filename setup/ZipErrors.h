// The two kinds of failure the ZIP reader raises: the archive's format is
// wrong (CZipException), or the file could not be read or written
// (CFileException). No Windows header: the reader also builds natively.
#pragma once
#include <stdexcept>
#include <string>

class CZipException : public std::runtime_error {
public:
    enum Cause {
        NoEndRecord,          // no end-of-central-directory record in the file's tail
        BadEndRecord,         // multi-disk, ZIP64, or values that do not fit the file
        BadCentralDirectory,  // central directory cut short or inconsistent
        BadLocalHeader,       // local header missing or not matching its central entry
        Unsupported,          // encrypted entry or a method other than stored/deflated
        BadData,              // the compressed data cannot be decompressed
        SizeMismatch,         // the data does not have the declared size
        BadCrc,               // the data does not have the declared CRC
        BadDescriptor,        // the data descriptor does not match the central entry
        UnsafeName,           // absolute, drive, device or ".." name
        TooLarge,             // the entries declare more data than an extraction may write
        Overlapping,          // entries share or overlap their bytes in the archive
        DuplicateName,        // two entries name the same file
        BadState,             // a step called out of order (no entry, entry not open)
    };

    CZipException(Cause cause, const std::string& what) : std::runtime_error(what), m_cause(cause) {}
    Cause m_cause;
};

class CFileException : public std::runtime_error {
public:
    enum Cause {
        OpenFailed,
        ReadFailed,
        EndOfFile,  // the file ended before data that its size promised
        WriteFailed,
    };

    CFileException(Cause cause, unsigned long osError, const std::string& what)
        : std::runtime_error(what), m_cause(cause), m_lOsError(osError) {}
    Cause m_cause;
    unsigned long m_lOsError;  // the system's error code, 0 when none
};
