/* Preloaded into sanitized runs only. Qt's GLX integration unloads Mesa's
 * software GL driver at exit, before LeakSanitizer looks: what the driver still
 * holds then shows up as leaks from "<unknown module>" that no suppression can
 * name. Keeping every library loaded lets LeakSanitizer find those blocks
 * through the driver's globals, as it does for every other library. */
int dlclose(void *handle)
{
    (void)handle;
    return 0;
}
