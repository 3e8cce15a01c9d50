#pragma once
// The platform's haptic feedback. The desktop has none, so the default does nothing; tests
// install a recorder.
namespace qorv {

class Haptics {
public:
    virtual ~Haptics() = default;
    virtual void selectionClick() {}
    virtual void mediumImpact() {}
    virtual void lightImpact() {}

    static Haptics &instance();
    // Null restores the default. Not owned.
    static void install(Haptics *haptics);
};

}  // namespace qorv
