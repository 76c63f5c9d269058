// An update is unpacked into a staging folder of its own first. Only when
// every program and library in it has passed the signature check are its
// files moved into the installation, all of them or none.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "TrustCheck.h"
#include "base/Scoped.h"
#include "setup/SetupExtract.h"

// Replaceable steps, for tests.
struct CStagingSeams {
    // Moves a replaced file's backup over its replacement.
    static BOOL (*s_putBack)(const std::wstring& backup, const std::wstring& target);
};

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
    // lists (the system folder's files are kept apart; a runtime file that
    // `systemFolder` already has is not staged at all, as it would never be
    // placed), or the language archive whole. Entries inside a sub-folder
    // are staged when the install folder has that sub-folder, as they would
    // be unpacked in place. An archive that fails to unpack leaves nothing
    // staged.
    DWORD StageProgramArchive(const std::wstring& archive, const std::wstring& installFolder,
                              const std::wstring& systemFolder, std::wstring* failure = nullptr);
    DWORD StageLanguageArchive(const std::wstring& archive, const std::wstring& installFolder,
                               std::wstring* failure = nullptr);

    // Checks every staged file that needs a signature. Every staged file
    // stays open from here on, shared for reading only: nobody can write,
    // rename or delete it before it is placed. False at the first file
    // refused: `refused` receives its name in the archive, `why` the check's
    // result.
    bool Verify(std::wstring& refused, TrustResult& why);

    enum class PlaceResult {
        Placed,         // every file is in place
        PutBack,        // a file could not be placed; every replaced file is back
        PutBackFailed,  // a file could not be placed, and not all replaced files could be put back
    };
    // Places the verified files: program and language files in
    // `installFolder`, the program archive's system-folder files in
    // `systemFolder` (a runtime file only when the system folder has none of
    // that name). Each file is written from the handle that was checked,
    // never reopened by its name. All or nothing: when one file cannot be
    // placed, every file replaced so far is put back; `failed` names the
    // file, `notRestored` (when given) receives the files that stayed
    // replaced.
    PlaceResult Place(const std::wstring& installFolder, const std::wstring& systemFolder, std::wstring& failed,
                      std::vector<std::wstring>* notRestored = nullptr);

    // The staged files, as names in their archives; for tests.
    std::vector<std::wstring> StagedNames() const;

private:
    enum Destination {
        InstallFolder = 0,
        SystemFolder = 1,
    };
    struct StagedFile {
        std::wstring source;    // full path in the staging folder
        std::wstring relative;  // name relative to its destination folder
        Destination destination;
        base::CScopedFile held;  // open from the check until the file is placed
    };

    void Collect(const std::wstring& folder, const std::wstring& relative, Destination destination);
    void Release();

    ITrustCheck& m_trust;
    std::wstring m_strFolder;  // with a closing separator; empty until created
    std::vector<StagedFile> m_files;
    bool m_bVerified = false;  // checked: nothing more is staged
    bool m_bTrusted = false;   // every file passed: the files may be placed
};
