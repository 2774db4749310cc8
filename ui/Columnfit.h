#pragma once
// List views whose column widths were made for another font. Each column
// is kept at least as wide as its header caption and its rows' texts need
// in the list's font, and never narrower than the window made it; the
// measure is taken again when rows come, go or change and when the font
// or the style does. A column the user sized by dragging keeps the user's
// width; stretched sections (a stretched last one too) are the header's.
// The editable grid does the same for itself (EditorGrid).

class QAbstractItemView;
class QHeaderView;
class QTreeView;

// Once per view; a second call changes nothing.
void FitColumnsToTexts(QAbstractItemView& View, QHeaderView& Header);
void FitColumnsToTexts(QTreeView& View);
