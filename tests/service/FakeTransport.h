// A transport that records the URLs asked for and answers from a script, and
// a probe with a fixed answer.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "service/ServiceCodes.h"
#include "service/WebService.h"

// Lets code that talks to an ITransport be tested without a network. Request and RequestBatch
// record their arguments, take one scripted Reply through Next, and hand back its text and
// outcome. A test fills replies before the call and reads the recorded vectors afterwards.
class FakeTransport : public ITransport {
public:
    struct Reply {
        int outcome;
        std::string answer;     // text answer bytes
        std::wstring fileName;  // appended to the destination for file answers
    };
    int Request(const std::wstring& url, const std::wstring& caption, std::wstring& destination, std::string& answer,
                bool visible) override {
        urls.push_back(url);
        captions.push_back(caption);
        visibles.push_back(visible);
        // Recorded before a file name is appended below, so it shows what the caller passed in.
        destinationsIn.push_back(destination);
        Reply r = Next();
        answer = r.answer;
        if (r.outcome == SVC_FILE_RECEIVED) destination += r.fileName;
        return r.outcome;
    }
    int RequestBatch(const std::vector<std::wstring>& batch, const std::wstring& caption,
                     std::vector<std::wstring>& destinations, std::string& answer, bool visible) override {
        batches.push_back(batch);
        captions.push_back(caption);
        visibles.push_back(visible);
        Reply r = Next();
        answer = r.answer;
        // Every destination gets a name whatever the outcome, and the reply's fileName is not
        // used: two folders come back ending in file0 and file1.
        for (size_t i = 0; i < destinations.size(); ++i) destinations[i] += L"file" + std::to_wstring(i);
        return r.outcome;
    }
    Reply Next() {
        // With the script used up the answer is a success, so a test scripts only the replies that
        // matter to it.
        if (replies.empty()) return {SVC_TEXT_RECEIVED, "RESULT#=%TRUE*=$", L""};
        Reply r = replies.front();
        replies.pop_front();
        return r;
    }
    std::deque<Reply> replies;
    std::vector<std::wstring> urls, captions, destinationsIn;
    std::vector<std::vector<std::wstring>> batches;
    std::vector<bool> visibles;
};

class FakeProbe : public IProbe {
public:
    int ProbeInternet() override {
        ++calls;
        return answer;
    }
    int answer = SVC_OK;
    int calls = 0;
};

inline ServiceSettings TestSettings() {
    return {L"http://svc.test/Server/", L"http://upd.test/Server/", L"probe.test"};
}
