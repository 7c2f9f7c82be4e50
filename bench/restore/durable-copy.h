/* The least a durable restore needs, shared by the restore baseline and the
 * raw X floor and the Qt floor so that all make exactly the same copy. */
#ifndef DURABLE_COPY_H
#define DURABLE_COPY_H

#ifdef __cplusplus
extern "C" {
#endif

/* Replaces FOLDER/NAME by a read-only copy of SOURCE: staged nameless beside
 * the target (O_TMPFILE), copied in the kernel, made read-only, flushed once,
 * given a name and renamed over the target, the folder flushed once.
 * Returns 0, or -1 with errno set; a failure leaves the target as it was. */
int durable_copy(const char* source, const char* folder, const char* name);

#ifdef __cplusplus
}
#endif

#endif
