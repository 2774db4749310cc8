#pragma once
// What the main window asks of the editor frame of a section. Every
// operation has a neutral default (nothing stored, nothing refused), which
// is also the whole of a section page whose editor is not built in.

#include <functional>

class TRegConfig;

namespace Configurator {

class TConfigFrame {
public:
    virtual ~TConfigFrame() = default;

    // After every rebuild of the tree, with the edited configuration.
    virtual void SetConfig(TRegConfig* config) { (void)config; }
    // Ends cell editing, so that an editor's value is in the configuration.
    virtual void EndEdit() {}
    // The script frame's stand-in for EndEdit.
    virtual void UpdateView() {}
    // Stores the controls into the configuration; false when a value is
    // refused, after the frame has said why.
    virtual bool Apply() { return true; }
    // The section's own check before a save or write; false after the
    // frame has shown the first error.
    virtual bool Validate() { return true; }
    // Focuses the cell of an event action and opens its editor.
    virtual void FocusEventAction(unsigned object, unsigned group, unsigned action) {
        (void)object, (void)group, (void)action;
    }
    virtual void FocusChannel(unsigned output) { (void)output; }
    // The display page frame's page, limited to the page count.
    virtual void ShowPage(unsigned page) { (void)page; }
    virtual unsigned ShownPage() const { return 0; }
    // The events frame collects its rows again.
    virtual void Refresh() {}
    // Redraws the frame's grids.
    virtual void RepaintGrids() {}

    // Called with the frame itself before it shows an error message, so
    // that the window can bring the frame into view first.
    std::function<void(TConfigFrame&)> OnError;

protected:
    void ReportError() {
        if (OnError) OnError(*this);
    }
};

}  // namespace Configurator
