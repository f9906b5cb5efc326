#pragma once

namespace widgets {

// A window whose controls are made when it is first shown, or first needed before that. The run
// makes every window at its start, before the first picture is on screen, and most runs never
// open most of them: the controls, the style they load and the fonts they measure with wait
// until the user asks for the window.
template <typename Window>
class TBuiltOnShow : public Window {
public:
    using Window::Window;

    // Makes the controls, once.
    void EnsureControls()
    {
        if (Built)
            return;
        Built = true;
        BuildControls();
    }
    [[nodiscard]] bool HasControls() const { return Built; }

    void setVisible(bool visible) override
    {
        if (visible)
            EnsureControls();
        Window::setVisible(visible);
    }

protected:
    // Makes the controls and brings them up to date with the main window's state.
    virtual void BuildControls() = 0;

private:
    bool Built = false;
};

}  // namespace widgets
