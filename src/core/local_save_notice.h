#pragma once

namespace korva {

// Tells the agent that data could not be saved on this computer (a full disk, a folder that
// cannot be written): one toast when a file's writes start failing, none for the failures
// that follow, until one of its writes succeeds again. UI thread only.
class LocalSaveNotice {
public:
    void failed();
    void succeeded() { _failing = false; }

private:
    bool _failing = false;
};

} // namespace korva
