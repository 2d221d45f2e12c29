#pragma once
// Global hot keys: key combinations that reach the program whichever window
// has the keyboard.
//
// Only an X11 desktop lets a client take a key for the whole screen: the
// key is grabbed on the root window (once per state of the Num Lock and
// Caps Lock modifiers, which would otherwise hide the combination), and the
// key presses of the grab come to the application's native event filter.
// Elsewhere (Wayland, the offscreen platform of the tests) registering
// answers "unavailable" and nothing is grabbed. A key another client holds
// already cannot be grabbed: registering answers "failed" and the key stays
// free.
//
// Key codes are the virtual-key numbers the configuration keeps ("lang.hot.key"
// 76 = L): letters and digits are their ASCII capitals, F1..F24 are 112..135.

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

class TGlobalHotKeys : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    enum TResult { Registered, Unavailable, Failed, Unsupported };

    explicit TGlobalHotKeys(QObject* parent = nullptr);
    ~TGlobalHotKeys() override;

    // Whether this desktop can grab keys at all.
    static bool Available();
    // "xcb" on X11; the reason otherwise, for the reader.
    static QString UnavailableReason();
    // The X key symbol of a virtual-key number, 0 when there is none.
    static unsigned VirtualKeyToKeySym(int vk);

    // Grabs Ctrl+Shift+vk under id (an id already registered is left as it
    // is: nothing happens).
    TResult Register(int id, int vk);
    void Unregister(int id);
    void UnregisterAll();
    bool IsRegistered(int id) const { return FKeys.contains(id); }
    // What the last Register of id answered.
    TResult LastResult(int id) const { return FLast.value(id, Unavailable); }

    // Runs for a pressed hot key.
    std::function<void(int id)> OnHotKey;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct TKey {
        int vk = 0;
        unsigned keycode = 0;
    };
    QHash<int, TKey> FKeys;
    QHash<int, TResult> FLast;
    bool FFilterInstalled = false;
};
