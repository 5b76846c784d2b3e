#pragma once

#include "framework/dialogs.h"

#include <functional>

typedef struct _GtkWindow GtkWindow;

namespace qb::framework::gtk {

// Dialogs as GtkFileChooserNative and GtkMessageDialog, modal for and
// transient to the window with the label, answered from their response signal.
class GtkDialogs final : public Dialogs {
public:
    using ParentLookup = std::function<GtkWindow*(std::string_view label)>;
    explicit GtkDialogs(ParentLookup parent)
        : m_parent(std::move(parent))
    {
    }

    void open(std::string_view parent_label, OpenDialog dialog, PathsDone done) override;
    void save(std::string_view parent_label, SaveDialog dialog, PathDone done) override;
    void message(std::string_view parent_label, MessageDialog dialog, MessageDone done) override;

private:
    ParentLookup m_parent;
};

} // namespace qb::framework::gtk
