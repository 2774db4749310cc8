#pragma once
// Small pieces the viewer's dialogs share: the grey read-only box that Tab
// skips, and the row of OK and Cancel at the bottom right.

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace Viewer {

QLineEdit* ReadOnlyBox(QWidget* parent);
// Makes OK the default button.
QHBoxLayout* OkCancelRow(QPushButton* ok, QPushButton* cancel);

}  // namespace Viewer
