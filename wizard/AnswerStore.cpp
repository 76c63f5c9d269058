/*
 * Keeps the web service's answers in a file beside the local log and, once a replay starts, gives
 * them back in its place. StartReplay reads the file into memory, and Recall then looks answers up
 * there and widens the range of dates used. COfflineService reads that range for its notice, which
 * therefore comes only after a first recalled answer.
 */
#include "AnswerStore.h"

#include <windows.h>

#include "base/Resources.h"
#include "base/Text.h"
#include "core/WholeFile.h"
#include "lang/resource.h"
#include "WizardHost.h"

namespace {

answers::Date Today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay};
}

std::wstring DateText(const answers::Date& date) {
    return base::Format(base::LoadText(IDS_OFFLINE_DATE_FMT).c_str(), date.year, date.month, date.day);
}

}  // namespace

std::vector<answers::Entry> CAnswerStore::Load() const {
    std::vector<answers::Entry> entries;
    std::string bytes;
    // A missing or unreadable file gives no entries silently; a broken one is also traced, and
    // Read has then left the list empty.
    if (m_path && ReadWholeFile(m_path(), answers::kMaxFileBytes, bytes) && !answers::Read(bytes, entries))
        OutputDebugStringW(L"KT204 : the remembered support answers are broken and are not used");
    return entries;
}

bool CAnswerStore::Recall(const std::string& page, const std::string& key, std::string& answer) {
    const answers::Entry* entry = answers::Find(m_entries, page, key);
    if (!entry) return false;
    answer = entry->answer;
    // Until the first recall m_oldest and m_newest hold nothing to compare with, so m_bUsed makes
    // that answer set both.
    if (!m_bUsed || entry->date < m_oldest) m_oldest = entry->date;
    if (!m_bUsed || m_newest < entry->date) m_newest = entry->date;
    m_bUsed = true;
    return true;
}

void CAnswerStore::Remember(const std::string& page, const std::string& key, const std::string& answer) {
    // Nothing is written during a replay, so the stored answers keep the dates they were received.
    if (m_bReplaying) return;
    std::wstring path = m_path ? m_path() : std::wstring();
    if (path.empty() || !answers::IsWholeAnswer(page, answer)) return;
    answers::Entry entry{page, key, answer, Today()};
    std::vector<answers::Entry> entries = Load();
    const answers::Entry* known = answers::Find(entries, page, key);
    // The same answer on a later day is still written, as its newer date keeps it from being
    // dropped early.
    if (known && known->answer == answer && known->date == entry.date) return;  // nothing new
    if (answers::Remember(entries, entry)) WriteWholeFile(path, answers::Write(entries));
}

bool CAnswerStore::StartReplay() {
    // A second call keeps the entries and the range of dates gathered so far.
    if (m_bReplaying) return true;
    m_entries = Load();
    if (m_entries.empty()) return false;
    m_bReplaying = true;
    m_bUsed = false;
    return true;
}

bool CAnswerStore::DatesUsed(answers::Date& oldest, answers::Date& newest) const {
    if (!m_bUsed) return false;
    oldest = m_oldest;
    newest = m_newest;
    return true;
}

COfflineService::COfflineService(std::function<std::wstring()> logPath)
    : m_answers([logPath] { return FileBeside(logPath(), kAnswerStoreFileName); }),
      m_queue([logPath] { return FileBeside(logPath(), kLogQueueFileName); }) {}

void COfflineService::TellOnce(IWizardView& view) {
    answers::Date oldest, newest;
    if (m_bNoticeShown || !m_answers.DatesUsed(oldest, newest)) return;
    m_bNoticeShown = true;
    view.Message(OfflineNoticeText(oldest, newest), MB_OK | MB_ICONINFORMATION, IDOK);
}

std::wstring OfflineNoticeText(const answers::Date& oldest, const answers::Date& newest) {
    std::wstring dates = DateText(oldest);
    // Answers of a single day show one date, otherwise "oldest ~ newest".
    if (!(oldest == newest)) dates += L" ~ " + DateText(newest);
    return base::Format(base::LoadText(IDS_OFFLINE_NOTICE_FMT).c_str(), dates.c_str());
}
