/*
 * Keeps unsent records in a file that is loaded, changed in memory and written back whole. Oldest
 * hands out the front record without removing it, so a failed delivery loses nothing; Sent removes
 * it after success.
 */
#include "LogQueue.h"

#include <windows.h>

#include "WholeFile.h"
#include "base/Text.h"

std::vector<logq::Record> CLogQueue::Load() const {
    std::vector<logq::Record> records;
    std::string bytes;
    // A failed parse leaves records empty and is traced; a missing path or a failed read gives an
    // empty queue silently.
    if (m_path && ReadWholeFile(m_path(), logq::kMaxFileBytes, bytes) && !logq::Read(bytes, records))
        OutputDebugStringW(L"KT204 : the log record queue is broken and starts again empty");
    return records;
}

void CLogQueue::Keep(const logq::Record& record) {
    std::wstring path = m_path ? m_path() : std::wstring();
    if (path.empty()) return;
    std::vector<logq::Record> records = Load();
    // A broken file has loaded as empty, so the write below replaces it with this record alone.
    size_t dropped = logq::Add(records, record, m_nCapacity);
    if (!WriteWholeFile(path, logq::Write(records))) {
        OutputDebugStringW(L"KT204 : a log record could not be kept for sending later");
        return;
    }
    if (dropped) {
        OutputDebugStringW(
            base::Format(L"KT204 : the log record queue is full; %d oldest dropped", static_cast<int>(dropped))
                .c_str());
        if (m_dropped) m_dropped(dropped);
    }
}

bool CLogQueue::Oldest(logq::Record& record) {
    std::wstring path = m_path ? m_path() : std::wstring();
    // Most requests find no queue: one look at the folder.
    if (path.empty() || (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
                         GetFileAttributesW((path + L".new").c_str()) == INVALID_FILE_ATTRIBUTES))
        return false;
    std::vector<logq::Record> records = Load();
    if (records.empty()) {
        // Clears away a file with no usable record, so that later requests can stop at the check
        // above.
        DeleteWholeFile(path);
        return false;
    }
    record = records.front();
    return true;
}

void CLogQueue::Sent(const logq::Record& record) {
    std::wstring path = m_path ? m_path() : std::wstring();
    std::vector<logq::Record> records = Load();
    // Another client may have sent this record, or a full queue dropped it, since Oldest returned
    // it. The front is then a different record that still has to be delivered.
    if (records.empty() || !(records.front() == record)) return;
    records.erase(records.begin());
    if (records.empty())
        DeleteWholeFile(path);
    else
        WriteWholeFile(path, logq::Write(records));
}
