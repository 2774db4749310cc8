#pragma once
// Watches the computer's serial ports while a window needs them: every
// second the kernel's list is taken again, and only a list that differs
// from the last one is announced. The windows change their port lists
// from it, never the port text a user is typing.

#include <QObject>
#include <QStringList>

class QComboBox;
class QTimer;

class TPortWatcher : public QObject {
    Q_OBJECT
public:
    explicit TPortWatcher(QObject* Parent = nullptr, int IntervalMs = 1000);

    // Takes the list at once (no signal), then watches until Stop.
    void Start();
    void Stop();
    // Takes the list now and announces it when it changed.
    void Check();
    bool IsWatching() const;
    // The list as last taken.
    const QStringList& Ports() const { return FPorts; }
    // The system's serial ports now (EnumComPorts).
    static QStringList CurrentPorts();

Q_SIGNALS:
    // A port arrived or left; Previous is the list before.
    void PortsChanged(const QStringList& Ports, const QStringList& Previous);

private:
    QTimer* FTimer;
    QStringList FPorts;
};

// Replaces the items of an editable port combo box with the ports, leaving
// its text, cursor and selection as the user left them.
void SetPortItems(QComboBox* Combo, const QStringList& Ports);
// A window opening on a port: the ports listed and Preferred shown, listed
// or not (a pseudo-terminal or a device the system does not list is typed
// by hand, and kept); without one, the first port of the list.
void ShowPortChoice(QComboBox* Combo, const QStringList& Ports, const QString& Preferred);
// The list after ports came or went: the port in the field that was listed
// and left empties it; a name being typed, or one never listed, stays.
void FollowPortList(QComboBox* Combo, const QStringList& Ports, const QStringList& Previous);
