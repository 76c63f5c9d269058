// Log records that could not be sent to the web service wait in a queue
// that survives a restart: a file beside the local log ("KT204LogQueue.dat"),
// written whole or not at all. The client sends them, oldest first, at its
// next request that reaches the service.
#pragma once
#include <functional>
#include <string>

#include "LogQueueFormat.h"

// The queue as the web service client uses it.
class ILogQueue {
public:
    virtual ~ILogQueue() = default;
    // Appends a record (a full queue drops its oldest).
    virtual void Keep(const logq::Record& record) = 0;
    // The oldest record waiting; false when none waits.
    virtual bool Oldest(logq::Record& record) = 0;
    // The record was delivered: it leaves the queue when it is still the oldest.
    virtual void Sent(const logq::Record& record) = 0;
};

constexpr wchar_t kLogQueueFileName[] = L"KT204LogQueue.dat";

// The file-backed queue. Every operation reads the file afresh, so two
// clients of one program (the frame's and the wizard's) share it.
class CLogQueue : public ILogQueue {
public:
    // The queue file's path, asked at each use ("" : no queue).
    using PathSource = std::function<std::wstring()>;
    // Told how many records a full queue dropped.
    using DropReporter = std::function<void(size_t dropped)>;

    explicit CLogQueue(PathSource path, DropReporter dropped = nullptr, size_t capacity = logq::kCapacity)
        : m_path(std::move(path)), m_dropped(std::move(dropped)), m_nCapacity(capacity) {}

    void Keep(const logq::Record& record) override;
    bool Oldest(logq::Record& record) override;
    void Sent(const logq::Record& record) override;

    // The records waiting, oldest first (a missing or broken file: none).
    std::vector<logq::Record> Load() const;

private:
    PathSource m_path;
    DropReporter m_dropped;
    size_t m_nCapacity;
};
