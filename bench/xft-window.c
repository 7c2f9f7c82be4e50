/* The floor below any toolkit: a plain Xlib client that draws the tool's
 * window with Xft (caption, size, position, label text and two button
 * outlines) and nothing else.
 *
 * Given a repair copy, Return does what "Restore Files" does, as directly as
 * X allows: the same durable copy as the restore baseline (durable-copy.c),
 * then the "Information" dialog the tool shows after a restore (caption, the
 * icon, the same text wrapped the same way, an "OK" button), mapped as a
 * modal dialog of the window and painted. The text is in the window's font,
 * already open, unless --dialog-font names another, which is then opened on
 * Return, as a program that loads its dialog's font on demand would.
 *
 * Usage: xft-window [--dialog-font PATTERN] [SOURCE FOLDER NAME]
 * Escape ends it; in the dialog, Return (OK) ends it with 0. */
#include "restore/durable-copy.h"

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { Left = 273, Top = 212, Width = 411, Height = 163 };

static const char* const Caption = "Quorvale 16Bit DOS Subsystem Repair Tool";
static const char* const WindowFont = "Liberation Sans Narrow:pixelsize=11";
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

static const char* const DialogCaption = "Information";
static const char* const DialogText =
    "System Files have been restored.  Your computer needs to be restarted before Quorvale "
    "will function correctly.";

/* The message box's layout in Qt's widget style: the icon left of the text,
 * the button row below, the whole no wider than WidthLimit (half a 1280-pixel
 * screen, at most 500) with the text wrapped to fit. */
enum {
    DialogWidthLimit = 500,
    Margin = 11,
    IconSize = 32,
    TextLeft = 62,
    Spacing = 10,
    OkWidth = 80,
    OkHeight = 25,
    MaxDialogLines = 16,
};

struct text_line {
    int start, length;
};

struct dialog {
    Window window;
    XftDraw* draw;
    XftFont* font;
    int width, height;
    struct text_line lines[MaxDialogLines];
    int line_count;
};

struct app {
    Display* display;
    int screen;
    Window window;
    XftFont* font;
    XftDraw* draw;
    XftColor text;
    GC gc;
    Atom delete_window;
    const char* dialog_font; /* NULL: the window's font */
    const char* const* copy; /* SOURCE FOLDER NAME, or NULL */
    struct dialog dialog;
};

static int text_width(Display* display, XftFont* font, const char* text, int length)
{
    XGlyphInfo extents;
    XftTextExtentsUtf8(display, font, (const FcChar8*)text, length, &extents);
    return extents.xOff;
}

static void draw_centred(Display* display, XftDraw* draw, XftColor* color, XftFont* font,
                         int centre, int baseline, const char* text)
{
    const int length = (int)strlen(text);
    XftDrawStringUtf8(draw, color, font, centre - text_width(display, font, text, length) / 2,
                      baseline, (const FcChar8*)text, length);
}

static void draw_button(struct app* app, Window window, XftDraw* draw, XftFont* font,
                        const struct button* b)
{
    XSetForeground(app->display, app->gc, 0x808080);
    XDrawRectangle(app->display, window, app->gc, b->x, b->y, b->width - 1, b->height - 1);
    draw_centred(app->display, draw, &app->text, font, b->x + b->width / 2,
                 b->y + (b->height + font->ascent - font->descent) / 2, b->caption);
}

static void paint_window(struct app* app)
{
    XSetForeground(app->display, app->gc, 0xefefef);
    XFillRectangle(app->display, app->window, app->gc, 0, 0, Width, Height);
    const int line_height = app->font->ascent + app->font->descent;
    for (size_t i = 0; i < sizeof Lines / sizeof Lines[0]; ++i)
        draw_centred(app->display, app->draw, &app->text, app->font, 19 + 373 / 2,
                     24 + app->font->ascent + (int)i * line_height, Lines[i]);
    for (size_t i = 0; i < sizeof Buttons / sizeof Buttons[0]; ++i)
        draw_button(app, app->window, app->draw, app->font, &Buttons[i]);
    XFlush(app->display);
}

/* Breaks DialogText at spaces into lines no wider than width; the spaces at
 * a break are dropped. Returns the width of the widest line. */
static int wrap(Display* display, XftFont* font, int width, struct dialog* dialog)
{
    const int length = (int)strlen(DialogText);
    int widest = 0;
    dialog->line_count = 0;
    for (int start = 0; start < length && dialog->line_count < MaxDialogLines;) {
        int end = length;
        while (text_width(display, font, DialogText + start, end - start) > width) {
            int space = end - 1;
            while (space > start && DialogText[space] != ' ')
                --space;
            if (space == start)
                break; /* one word wider than the line: it overflows */
            while (space > start && DialogText[space - 1] == ' ')
                --space;
            end = space;
        }
        const int line_width = text_width(display, font, DialogText + start, end - start);
        widest = line_width > widest ? line_width : widest;
        dialog->lines[dialog->line_count++] = (struct text_line){start, end - start};
        start = end;
        while (start < length && DialogText[start] == ' ')
            ++start;
    }
    return widest;
}

static void set_atoms(Display* display, Window window, const char* property, const char* value)
{
    const Atom atom = XInternAtom(display, value, False);
    XChangeProperty(display, window, XInternAtom(display, property, False), XA_ATOM, 32,
                    PropModeReplace, (const unsigned char*)&atom, 1);
}

static void name_window(Display* display, Window window, const char* caption)
{
    XStoreName(display, window, caption);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    (const unsigned char*)caption, (int)strlen(caption));
    XWMHints hints = {.flags = InputHint, .input = True};
    XSetWMHints(display, window, &hints);
}

/* No background: the server paints nothing, so the first pixels are ours. */
static Window create_window(struct app* app, int x, int y, int width, int height)
{
    XSetWindowAttributes attributes = {.background_pixmap = None,
                                       .event_mask = ExposureMask | KeyPressMask};
    const Window window =
        XCreateWindow(app->display, RootWindow(app->display, app->screen), x, y, (unsigned)width,
                      (unsigned)height, 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixmap | CWEventMask, &attributes);
    XSizeHints hints = {.flags = USPosition | PMinSize | PMaxSize,
                        .x = x,
                        .y = y,
                        .min_width = width,
                        .min_height = height,
                        .max_width = width,
                        .max_height = height};
    XSetWMNormalHints(app->display, window, &hints);
    XSetWMProtocols(app->display, window, &app->delete_window, 1);
    return window;
}

static void show_dialog(struct app* app)
{
    struct dialog* d = &app->dialog;
    d->font = app->font;
    if (app->dialog_font &&
        !(d->font = XftFontOpenName(app->display, app->screen, app->dialog_font))) {
        fprintf(stderr, "xft-window: no font matches %s\n", app->dialog_font);
        exit(1);
    }
    const int column = DialogWidthLimit - TextLeft - Margin;
    const int widest = wrap(app->display, d->font, column, d);
    const int text_height = d->line_count * (d->font->ascent + d->font->descent);
    d->width = d->line_count > 1 ? DialogWidthLimit : TextLeft + widest + Margin;
    d->height =
        Margin + (text_height > IconSize ? text_height : IconSize) + Spacing + OkHeight + Margin;
    d->window = create_window(app, Left + (Width - d->width) / 2, Top + (Height - d->height) / 2,
                              d->width, d->height);
    name_window(app->display, d->window, DialogCaption);
    XSetTransientForHint(app->display, d->window, app->window);
    set_atoms(app->display, d->window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG");
    set_atoms(app->display, d->window, "_NET_WM_STATE", "_NET_WM_STATE_MODAL");
    d->draw = XftDrawCreate(app->display, d->window, DefaultVisual(app->display, app->screen),
                            DefaultColormap(app->display, app->screen));
    XMapWindow(app->display, d->window);
    XFlush(app->display);
}

/* The information icon: a blue disc with a white "i", drawn as shapes. */
static void paint_icon(const struct app* app, Window window, int x, int y)
{
    Display* display = app->display;
    XSetForeground(display, app->gc, 0x1e64c8);
    XFillArc(display, window, app->gc, x + 1, y + 1, IconSize - 2, IconSize - 2, 0, 360 * 64);
    XSetForeground(display, app->gc, 0xffffff);
    XFillArc(display, window, app->gc, x + 13, y + 6, 6, 6, 0, 360 * 64);
    XFillRectangle(display, window, app->gc, x + 13, y + 14, 6, 12);
}

static void paint_dialog(struct app* app)
{
    const struct dialog* d = &app->dialog;
    XSetForeground(app->display, app->gc, 0xefefef);
    XFillRectangle(app->display, d->window, app->gc, 0, 0, (unsigned)d->width, (unsigned)d->height);
    paint_icon(app, d->window, Margin, Margin);
    const int line_height = d->font->ascent + d->font->descent;
    for (int i = 0; i < d->line_count; ++i)
        XftDrawStringUtf8(d->draw, &app->text, d->font, TextLeft,
                          Margin + d->font->ascent + i * line_height,
                          (const FcChar8*)DialogText + d->lines[i].start, d->lines[i].length);
    const struct button ok = {d->width - Margin - OkWidth, d->height - Margin - OkHeight, OkWidth,
                              OkHeight, "OK"};
    draw_button(app, d->window, d->draw, d->font, &ok);
    XFlush(app->display);
}

static void restore(struct app* app)
{
    if (durable_copy(app->copy[0], app->copy[1], app->copy[2]) != 0) {
        fprintf(stderr, "xft-window: the restore of %s/%s failed: %s\n", app->copy[1], app->copy[2],
                strerror(errno));
        exit(1);
    }
    show_dialog(app);
}

/* Returns whether the program goes on. */
static int key_pressed(struct app* app, XKeyEvent* event)
{
    const KeySym key = XLookupKeysym(event, 0);
    const int enter = key == XK_Return || key == XK_KP_Enter;
    if (app->dialog.window)
        return !(event->window == app->dialog.window && (enter || key == XK_Escape));
    if (enter && app->copy)
        restore(app);
    return key != XK_Escape;
}

static int parse(struct app* app, int argc, char** argv)
{
    int first = 1;
    if (argc > 2 && strcmp(argv[1], "--dialog-font") == 0) {
        app->dialog_font = argv[2];
        first = 3;
    }
    if (argc - first == 3)
        app->copy = (const char* const*)argv + first;
    else if (argc != first)
        return 0;
    return 1;
}

int main(int argc, char** argv)
{
    struct app app = {0};
    if (!parse(&app, argc, argv)) {
        fprintf(stderr, "usage: xft-window [--dialog-font PATTERN] [SOURCE FOLDER NAME]\n");
        return 2;
    }
    app.display = XOpenDisplay(NULL);
    if (!app.display) {
        fprintf(stderr, "xft-window: cannot open the display ($DISPLAY)\n");
        return 1;
    }
    Display* display = app.display;
    app.screen = DefaultScreen(display);
    app.delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    app.window = create_window(&app, Left, Top, Width, Height);
    name_window(display, app.window, Caption);

    app.font = XftFontOpenName(display, app.screen, WindowFont);
    app.draw = XftDrawCreate(display, app.window, DefaultVisual(display, app.screen),
                             DefaultColormap(display, app.screen));
    XftColorAllocName(display, DefaultVisual(display, app.screen),
                      DefaultColormap(display, app.screen), "black", &app.text);
    app.gc = XCreateGC(display, app.window, 0, NULL);
    XMapWindow(display, app.window);

    for (int going = 1; going;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose && event.xexpose.count == 0) {
            if (event.xexpose.window == app.window)
                paint_window(&app);
            else if (event.xexpose.window == app.dialog.window)
                paint_dialog(&app);
        } else if (event.type == KeyPress) {
            going = key_pressed(&app, &event.xkey);
        } else if (event.type == ClientMessage &&
                   (Atom)event.xclient.data.l[0] == app.delete_window) {
            going = 0;
        }
    }
    XCloseDisplay(display);
    return 0;
}
