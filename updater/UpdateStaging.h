// An update is unpacked into a staging folder of its own first. Only when
// every program and library in it has passed the signature check are its
// files moved into the installation, all of them or none.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "TrustCheck.h"
#include "setup/SetupExtract.h"

class CUpdateStaging {
public:
    explicit CUpdateStaging(ITrustCheck& trust) : m_trust(trust) {}
    ~CUpdateStaging();  // releases the staged files and removes the staging folder
    CUpdateStaging(const CUpdateStaging&) = delete;
    CUpdateStaging& operator=(const CUpdateStaging&) = delete;

    // Makes a fresh staging folder inside `parent` (beside the installation,
    // on its volume). False when it cannot.
    bool Create(const std::wstring& parent);
    const std::wstring& Folder() const { return m_strFolder; }

    // Unpacks the program archive with the update manager's system-folder
    // lists (the system folder's files are kept apart), or the language
    // archive whole. Entries inside a sub-folder are staged when the install
    // folder has that sub-folder, as they would be unpacked in place. An
    // archive that fails to unpack leaves nothing staged.
    DWORD StageProgramArchive(const std::wstring& archive, const std::wstring& installFolder,
                              std::wstring* failure = nullptr);
    DWORD StageLanguageArchive(const std::wstring& archive, const std::wstring& installFolder,
                               std::wstring* failure = nullptr);

    // Checks every staged file that needs a signature. The staged files stay
    // open from here on, so nobody can change them before they are placed.
    // False at the first file refused: `refused` receives its name in the
    // archive, `why` the check's result.
    bool Verify(std::wstring& refused, TrustResult& why);

    // Moves the verified files into place: program and language files to
    // `installFolder`, the program archive's system-folder files to
    // `systemFolder` (a runtime file only when the system folder has none of
    // that name). All or nothing: when one file cannot be placed, every file
    // replaced so far is put back and `failed` names the file.
    bool Place(const std::wstring& installFolder, const std::wstring& systemFolder, std::wstring& failed);

    // The staged files, as names in their archives; for tests.
    std::vector<std::wstring> StagedNames() const;

private:
    struct StagedFile {
        std::wstring source;    // full path in the staging folder
        std::wstring relative;  // name relative to its destination folder
        int destination;        // 0 install folder, 1 system folder
        HANDLE held = INVALID_HANDLE_VALUE;
    };

    void Collect(const std::wstring& folder, const std::wstring& relative, int destination);
    void Release();

    ITrustCheck& m_trust;
    std::wstring m_strFolder;  // with a closing separator; empty until created
    std::vector<StagedFile> m_files;
    bool m_bVerified = false;
};
