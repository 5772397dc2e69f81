#pragma once
// Switches one OpenGL capability on or off for the length of a scope and
// puts it back as it was at the end. Inactive scopes (or scopes opened
// without a current context) touch nothing.
//
// GUI thread, with the OpenGL context current.

class TOpenGLTempEnableDisable {
public:
    // `capability` is a GLenum.
    TOpenGLTempEnableDisable(unsigned capability, bool enable, bool inactive = false);
    ~TOpenGLTempEnableDisable();
    TOpenGLTempEnableDisable(const TOpenGLTempEnableDisable&) = delete;
    TOpenGLTempEnableDisable& operator=(const TOpenGLTempEnableDisable&) = delete;

private:
    unsigned capability;
    bool wasEnabled = false;  // the capability's state when the scope opened
    bool enable;
    bool inactive;
};
