// The wizard's way of working when the web service cannot be reached: the
// support answers remembered from earlier searches ("KT204Answers.dat" beside
// the local log) stand in for the service's, and the log records wait in the
// queue for the next request that gets through.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "AnswerStoreFormat.h"
#include "core/LogQueue.h"
#include "service/WebService.h"

constexpr wchar_t kAnswerStoreFileName[] = L"KT204Answers.dat";

class IWizardView;

// The remembered answers, as the web service client's memory.
class CAnswerStore : public IAnswerMemory {
public:
    // The store file's path, asked at each use ("" : nothing is remembered).
    using PathSource = std::function<std::wstring()>;
    explicit CAnswerStore(PathSource path) : m_path(std::move(path)) {}

    bool Replaying() const override { return m_bReplaying; }
    bool Recall(const std::string& page, const std::string& key, std::string& answer) override;
    void Remember(const std::string& page, const std::string& key, const std::string& answer) override;

    // Answers from the store from now on; false (and the service is asked
    // as before) when it holds no answer, or is missing or broken.
    bool StartReplay();
    // The oldest and the newest date of the answers replayed; false when
    // none was.
    bool DatesUsed(answers::Date& oldest, answers::Date& newest) const;

    // What the store holds (a missing or broken file: nothing).
    std::vector<answers::Entry> Load() const;

private:
    PathSource m_path;
    bool m_bReplaying = false;
    std::vector<answers::Entry> m_entries;  // read once when the replay starts
    bool m_bUsed = false;
    answers::Date m_oldest, m_newest;
};

// The sheet's part: the store, the queue, and the notice told once.
class COfflineService {
public:
    // logPath: the local log file's path; the store and the queue sit beside it.
    explicit COfflineService(std::function<std::wstring()> logPath);
    void Attach(CWebService& service) {
        service.SetAnswerMemory(&m_answers);
        service.SetLogQueue(&m_queue);
    }
    bool Replaying() const { return m_answers.Replaying(); }
    // Tells the user once that the wizard works offline, with the date of
    // the answers used and that driver downloads need the service.
    void TellOnce(IWizardView& view);

    CAnswerStore m_answers;
    CLogQueue m_queue;

private:
    bool m_bNoticeShown = false;
};

// The notice's text for the dates (one date, or a range).
std::wstring OfflineNoticeText(const answers::Date& oldest, const answers::Date& newest);
