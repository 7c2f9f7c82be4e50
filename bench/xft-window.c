/* The floor below any toolkit: a plain Xlib client that draws the tool's
 * window with Xft (caption, size, position, label text and two button
 * outlines) and nothing else. Any key ends it. */
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

enum { Left = 273, Top = 212, Width = 411, Height = 163 };

static const char* const Caption = "Quorvale 16Bit DOS Subsystem Repair Tool";
static const char* const Lines[] = {
    "This tool will restore the 16Bit DOS Subsystem to proper working order.",
    "",
    "After restoring system files your computer will be re-started. Make sure any open",
    "applications are closed before clicking the Restore button.",
};

struct button {
    int x, y, width, height;
    const char* caption;
};

static const struct button Buttons[] = {
    {81, 112, 113, 25, "Restore Files"},
    {217, 112, 113, 25, "Quit"},
};

static int text_width(Display* display, XftFont* font, const char* text)
{
    XGlyphInfo extents;
    XftTextExtentsUtf8(display, font, (const FcChar8*)text, (int)strlen(text), &extents);
    return extents.xOff;
}

static void draw_centred(Display* display, XftDraw* draw, XftColor* color, XftFont* font,
                         int centre, int baseline, const char* text)
{
    XftDrawStringUtf8(draw, color, font, centre - text_width(display, font, text) / 2, baseline,
                      (const FcChar8*)text, (int)strlen(text));
}

static void paint(Display* display, Window window, XftDraw* draw, XftFont* font, GC gc,
                  XftColor* text)
{
    XSetForeground(display, gc, 0xefefef);
    XFillRectangle(display, window, gc, 0, 0, Width, Height);
    const int line_height = font->ascent + font->descent;
    for (size_t i = 0; i < sizeof Lines / sizeof Lines[0]; ++i)
        draw_centred(display, draw, text, font, 19 + 373 / 2,
                     24 + font->ascent + (int)i * line_height, Lines[i]);
    for (size_t i = 0; i < sizeof Buttons / sizeof Buttons[0]; ++i) {
        const struct button* b = &Buttons[i];
        XSetForeground(display, gc, 0x808080);
        XDrawRectangle(display, window, gc, b->x, b->y, b->width - 1, b->height - 1);
        draw_centred(display, draw, text, font, b->x + b->width / 2,
                     b->y + (b->height + font->ascent - font->descent) / 2, b->caption);
    }
    XFlush(display);
}

int main(void)
{
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xft-window: cannot open the display ($DISPLAY)\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    /* No background: the server paints nothing, so the first pixels are ours. */
    XSetWindowAttributes attributes = {.background_pixmap = None,
                                       .event_mask = ExposureMask | KeyPressMask};
    const Window window = XCreateWindow(display, RootWindow(display, screen), Left, Top, Width,
                                        Height, 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWBackPixmap | CWEventMask, &attributes);
    XSizeHints hints = {.flags = USPosition | PMinSize | PMaxSize,
                        .x = Left,
                        .y = Top,
                        .min_width = Width,
                        .min_height = Height,
                        .max_width = Width,
                        .max_height = Height};
    XSetWMNormalHints(display, window, &hints);
    XStoreName(display, window, Caption);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    (const unsigned char*)Caption, (int)strlen(Caption));

    XftFont* font = XftFontOpenName(display, screen, "Liberation Sans Narrow:pixelsize=11");
    XftDraw* draw = XftDrawCreate(display, window, DefaultVisual(display, screen),
                                  DefaultColormap(display, screen));
    XftColor text;
    XftColorAllocName(display, DefaultVisual(display, screen), DefaultColormap(display, screen),
                      "black", &text);
    const GC gc = XCreateGC(display, window, 0, NULL);
    XMapWindow(display, window);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose && event.xexpose.count == 0)
            paint(display, window, draw, font, gc, &text);
        else if (event.type == KeyPress)
            break;
    }
    XCloseDisplay(display);
    return 0;
}
