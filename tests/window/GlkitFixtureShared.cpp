// The widget kit's test doubles (recording painter, hand-driven clock) serve
// the window's tests too: the window floor sits on the kit.
#include "glkit/GlkitFixture.cpp"
