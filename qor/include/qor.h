/*
** qor.h -- registry-like keys and values kept in plain text files.
**
** Qor offers nine functions shaped like the platform's narrow registry
** functions, three root handles, and QorVersion.  Every root keeps its keys in one text
** file ("hive"):
**
**     QorHKEY_CURRENT_USER   "zatcu.ini"
**     QorHKEY_LOCAL_MACHINE  "zatlm.ini"
**     QorHKEY_USERS          "zatus.ini"
**
** WHERE THE FILES LIE.  When the first key of a root is opened or created, the
** root's file is looked for first in the folder of the running executable,
** then in the current working folder.  If neither holds a readable file of
** that name, an empty file is created by its bare name in the current working
** folder.  An existing file that cannot be read (unreadable, held open by
** another process on Windows, in a folder whose path has more than 517
** bytes, 2 GiB or larger) is never replaced: the open or create then fails
** with QOR_FAILURE.
**
** SHARING BETWEEN PROCESSES.  Each process that opens keys of a root holds
** its own copy of the hive, read when its first key of that root opens and
** kept until its last one closes; it does not see what other processes
** save meanwhile, and each save writes its whole copy, so the last save
** wins and a change that another process saved before may be lost.  A
** file is never seen half written: readers get the old or the new text
** whole.  Several processes that use a root for the first time at once all
** succeed: one creates the file, the others load it.  On Windows a hive is
** opened without sharing for each read or write, so a process that holds it
** open makes a load pass over it and a save fail.  POSIX has no share
** modes: no lock is taken.
**
** THE TEXT FORMAT.  A hive is a list of sections.  A header line "[path]"
** names the full path of a key below its root ("[\Software\Example]").  The
** lines below a header up to the next line that begins with "[" are the
** key's values, each "name=data".  Lines that begin with ";" are comments;
** lines without "=" are ignored.  Names compare without regard to ASCII case.
** There is no escaping: a name ends at its first "=", data ends at the line
** end.  The library writes LF line ends and reads CR LF as well.
**
**     [\Software]
**     [\Software\Example]
**     Mode=2
**     Folder=D:\Lists
**     [\Software\Other]
**
** ORDER.  A new key's section is placed right after its parent's values, so
** the subkeys created last are enumerated first.  A value set for the first
** time becomes the first line of its section, so the values set last are
** enumerated first.
**
** SAVING.  A root's file is read once, when its first key handle opens, and
** held in memory until its last key handle closes.  Every successful change
** is written back before the function returns, and is on the disk then (the
** file and, on POSIX, its folder are synced).  A save writes a temporary
** file "<hive>.qor-<process>-<n>.tmp" in the hive's folder and renames it
** over the hive, so the file on disk is always either the old or the new
** text, never a truncated one.  The new file keeps the old one's rights:
** its mode and, where the process may give it, its owner on POSIX; its
** attributes and ACL on Windows.  A hive this process could not
** write in place (read-only, or another user's without write access) is not
** replaced: the save fails and the file stays as it was.  A symbolic link
** to the hive stays a link and its target gets the text; a hard link is
** split (the hive's name gets the new file).  The temporary file is removed
** when a save fails; the leftovers of a save that crashed are removed by a
** later save of the same hive once they are a minute old and no process
** holds them.  A file that was created by its bare name is saved by its
** bare name, that is, into the current working folder of the moment.
**
** RESULTS.  Every function returns a 32-bit signed result:
**
**     QOR_SUCCESS         0    success
**     QOR_MORE_DATA       234  a buffer is too small (see each function)
**     QOR_NO_MORE_ITEMS   259  an enumeration has no further item
**     QOR_FAILURE         -1   every other failure: a null or invalid
**                              argument, a missing access right, a root whose
**                              file is not loaded, a key or value that does not
**                              exist, a request beyond the limits, a failed
**                              save.  No further detail is kept anywhere.
**
** ACCESS.  A handle made by QorRegOpenKeyEx or QorRegCreateKeyEx carries
** exactly the access mask asked for; the root handles carry QOR_KEY_ALL_ACCESS.
**
**     QOR_KEY_QUERY_VALUE       0x1  QorRegQueryValueEx, QorRegEnumValue
**     QOR_KEY_SET_VALUE         0x2  QorRegSetValueEx, QorRegDeleteKey
**     QOR_KEY_CREATE_SUB_KEY    0x4  QorRegCreateKeyEx (on the parent)
**     QOR_KEY_ENUMERATE_SUB_KEYS 0x8 QorRegEnumKey
**
** LIMITS (each counts bytes, not characters).
**     - a key path that gets a new section: at most 2044 bytes;
**     - a new value line: name and data together at most 2045 bytes
**       (replacing the data of an existing value has no such limit);
**     - data read back by QorRegQueryValueEx: at most 2047 bytes as stored;
**     - the path of a key to delete (handle path, "\", sub-key): 255 bytes;
**     - names and data cannot hold a line feed; a value name cannot hold
**       "=" nor begin with ";" or "["; a key path that gets a new section
**       cannot hold "]";
**     - a hive file: less than 2 GiB.
** Requests beyond a limit fail with QOR_FAILURE and change neither the text
** nor the file.
**
** OWNERSHIP.  The caller owns every buffer it passes, and every key handle
** made by QorRegOpenKeyEx or QorRegCreateKeyEx until it passes the handle to
** QorRegCloseKey; a closed handle must not be used again.  Root handles are
** never closed.
**
** THREADS.  Every function may be called from any thread: each call runs
** whole under one process-wide lock, so calls never overlap, and every
** change that returned QOR_SUCCESS is in the file.  A handle is checked
** before it is used: a handle that was closed, or that no open or create
** made, gives QOR_FAILURE (QorRegCloseKey too) instead of being read, unless
** a later open or create has handed out the same value again.  Each handle
** holds its own enumeration cursors, so two threads enumerating through one
** handle disturb each other; give each thread its own handle.
**
** Strings are narrow and NUL-terminated, in the host's narrow character set;
** no conversion is made.
*/
#ifndef QOR_H
#define QOR_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(QOR_BUILDING)
#    define QOR_API __declspec(dllexport)
#  else
#    define QOR_API __declspec(dllimport)
#  endif
#else
#  define QOR_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
** The version of this header.  QOR_VERSION_NUMBER is major * 1000000 +
** minor * 1000 + patch; QorVersion() gives the version of the library
** actually linked, which may be another one than the header compiled against.
*/
#define QOR_VERSION        "1.0.0"
#define QOR_VERSION_NUMBER 1000000

/* An opaque key handle.  A null handle is never valid. */
typedef struct QorKey *QorHKEY;

#define QOR_SUCCESS       0
#define QOR_MORE_DATA     234
#define QOR_NO_MORE_ITEMS 259
#define QOR_FAILURE       (-1)

#define QOR_KEY_QUERY_VALUE        0x0001u
#define QOR_KEY_SET_VALUE          0x0002u
#define QOR_KEY_CREATE_SUB_KEY     0x0004u
#define QOR_KEY_ENUMERATE_SUB_KEYS 0x0008u
#define QOR_KEY_READ               0x20019u
#define QOR_KEY_ALL_ACCESS         0xF003Fu

/* Value types: a NUL-terminated string, and a 32-bit number stored as its
** signed decimal text ("%d"). */
#define QOR_REG_SZ    1u
#define QOR_REG_DWORD 4u

/*
** The root handles.  Read one of these variables to obtain the handle of a
** root; the values never change.  Through a root handle, query, set, delete
** and enumerate work only while at least one key of that root is open
** (otherwise they give QOR_FAILURE); open, create and QorRegGetRegFile always
** work.
*/
QOR_API extern QorHKEY const QorHKEY_CURRENT_USER;
QOR_API extern QorHKEY const QorHKEY_LOCAL_MACHINE;
QOR_API extern QorHKEY const QorHKEY_USERS;

/*
** QorRegOpenKeyEx -- open an existing key.
**
** key       an open key or a root handle.
** subKey    path below key; may hold "\" to go several levels down.  A
**           trailing "\" is dropped; an empty subKey opens key itself again.
** options   ignored.
** access    the access mask of the new handle; the parent's mask is not
**           looked at.
** result    receives the new handle, or null.  It is set to null first.
**
** Returns QOR_SUCCESS with a handle the caller must close, or QOR_FAILURE:
** null key, subKey or result, a key without a section in the hive, or a root
** file that can be neither loaded nor created.  The first handle of a root loads its file.
*/
QOR_API int32_t QorRegOpenKeyEx(QorHKEY key, const char *subKey, uint32_t options,
                                uint32_t access, QorHKEY *result);

/*
** QorRegCreateKeyEx -- open a key, creating it and its missing ancestors.
**
** key       an open key or a root handle; needs QOR_KEY_CREATE_SUB_KEY.
** subKey    path below key, formed as for QorRegOpenKeyEx.
** reserved, className, options, security   ignored.
** access    the access mask of the new handle.
** result    receives the new handle, or null.  It is set to null first.
**
** Returns QOR_SUCCESS with a handle the caller must close, also when the key
** existed already (no disposition is reported), or QOR_FAILURE: null key,
** subKey or result, missing access right, a path beyond the limits, a failed
** save.  The hive
** is saved before the function returns.
*/
QOR_API int32_t QorRegCreateKeyEx(QorHKEY key, const char *subKey, uint32_t reserved,
                                  char *className, uint32_t options, uint32_t access,
                                  void *security, QorHKEY *result);

/*
** QorRegCloseKey -- release a handle made by open or create.
**
** The last handle of a root writes the root's file once more if its text was
** changed while loaded, and unloads it.  A null handle and a root handle are
** ignored.  Returns QOR_SUCCESS, or QOR_FAILURE for a handle that is already
** closed or was never made by open or create.
*/
QOR_API int32_t QorRegCloseKey(QorHKEY key);

/*
** QorRegDeleteKey -- remove a key with all its subkeys.
**
** key       needs QOR_KEY_SET_VALUE; its root must be loaded.
** subKey    path below key; an empty subKey removes key itself (through a
**           root handle: every key of the hive).
**
** The run of sections made of the key and its descendants is removed, in
** whole lines (blanks and a byte-order mark before the key's "[" go too).
** Returns QOR_SUCCESS, or QOR_FAILURE: null arguments, missing right,
** unloaded root, a path of more than 255 bytes, no such key, a key whose
** header stands inside a value or comment line (it cannot be removed
** without damaging that line), a failed save.
*/
QOR_API int32_t QorRegDeleteKey(QorHKEY key, const char *subKey);

/*
** QorRegQueryValueEx -- read a value.
**
** key        needs QOR_KEY_QUERY_VALUE; its root must be loaded.
** valueName  the value's name; "" is the key's default value.
** reserved   ignored.
** type       IN, not written: how to read the stored text, QOR_REG_SZ or
**            QOR_REG_DWORD.  Must not be null.
** data       buffer for the value, or null.
** dataSize   IN: the size of data in bytes; OUT: see below.
**
** If data and dataSize are both null, returns QOR_SUCCESS at once without a
** lookup.
** QOR_REG_SZ: the stored text without one trailing CR.  Its size is its
**   length plus one.  A dataSize less than that is set to it and the result
**   is QOR_MORE_DATA with a data buffer, QOR_SUCCESS without one (a size
**   query).  Otherwise the string and its NUL are copied when data is given,
**   dataSize is set to the size, and the result is QOR_SUCCESS.
** QOR_REG_DWORD: the text read as a base-10 signed integer (leading blanks,
**   sign, digits up to the first non-digit; beyond the 32-bit range it is
**   clamped).  A text that reads as zero without beginning with "0" fails.
**   A dataSize other than exactly 4 is set to 4 and the result is
**   QOR_MORE_DATA with a data buffer, QOR_SUCCESS without one; otherwise the
**   number is written to data.
** Returns QOR_FAILURE for a missing key or value, data of more than 2047
** bytes, an unreadable number, any other type, or failed checks.
*/
QOR_API int32_t QorRegQueryValueEx(QorHKEY key, const char *valueName, uint32_t *reserved,
                                   uint32_t *type, unsigned char *data, uint32_t *dataSize);

/*
** QorRegSetValueEx -- store a value, replacing one of the same name.
**
** key        needs QOR_KEY_SET_VALUE; its root must be loaded; its section
**            must exist.
** valueName  the value's name; must hold neither "=" nor a line feed, and
**            must not begin with ";" or "[" (the line would not read back).
** reserved   ignored.
** type       QOR_REG_SZ: data is a NUL-terminated string, dataSize is not
**            looked at.  QOR_REG_DWORD: dataSize must be 4 and data point to
**            the 32-bit number, stored as its signed decimal text.
**
** Returns QOR_SUCCESS once the hive is saved, or QOR_FAILURE.  When the save
** fails the change stays in memory and is written by the next save of the
** root.
*/
QOR_API int32_t QorRegSetValueEx(QorHKEY key, const char *valueName, uint32_t reserved,
                                 uint32_t type, const unsigned char *data, uint32_t dataSize);

/*
** QorRegEnumKey -- list the direct subkeys of a key, in text order.
**
** key        needs QOR_KEY_ENUMERATE_SUB_KEYS; its root must be loaded.
** index      0 restarts the enumeration; any other value asks for the next
**            subkey.
** name       receives the subkey's name and a NUL.
** nameSize   the size of name in bytes.
**
** Returns QOR_SUCCESS; QOR_MORE_DATA when the name does not fit (the subkey
** is then skipped; the needed size is not reported); QOR_NO_MORE_ITEMS when
** no subkey follows; QOR_FAILURE for failed checks or a key whose section is
** gone at a restart.
*/
QOR_API int32_t QorRegEnumKey(QorHKEY key, uint32_t index, char *name, uint32_t nameSize);

/*
** QorRegEnumValue -- list the values of a key, in text order.
**
** key        needs QOR_KEY_QUERY_VALUE; a root handle gives QOR_FAILURE.
** index      0 restarts; any other value asks for the next value.
** name       receives the value's name and a NUL (must not be null).
** nameSize   IN: size of name; OUT: the name's length plus one.
** reserved   ignored.
** type       if not null, receives QOR_REG_SZ: the file keeps no types.
** data       if not null, receives the stored data (a trailing CR kept) and
**            a NUL; needs dataSize.
** dataSize   if not null, IN: size of data; OUT: the data's length plus one.
**
** Returns QOR_SUCCESS; QOR_MORE_DATA when the name or the data does not
** fit: the needed sizes are written, and the same value comes back on the
** next call; QOR_NO_MORE_ITEMS when no value follows; QOR_FAILURE for failed
** checks or a key without a section at a restart.
*/
QOR_API int32_t QorRegEnumValue(QorHKEY key, uint32_t index, char *name, uint32_t *nameSize,
                                uint32_t *reserved, uint32_t *type, unsigned char *data,
                                uint32_t *dataSize);

/*
** QorRegGetRegFile -- the file name of a handle's root.
**
** Copies "zatcu.ini", "zatlm.ini" or "zatus.ini" with its NUL into buffer,
** which must hold QOR_REG_FILE_NAME_SIZE bytes.  Works on root handles also
** while the root is not loaded.  Returns QOR_SUCCESS, or QOR_FAILURE for a
** null key or buffer.
*/
#define QOR_REG_FILE_NAME_SIZE 10

QOR_API int32_t QorRegGetRegFile(QorHKEY key, char *buffer);

/*
** QorVersion -- the version of the library, as QOR_VERSION gives it.
**
** Returns a static NUL-terminated text that the caller must not free.  A
** program can compare it with QOR_VERSION to find that it runs with another
** library than the one whose header it was built with.
*/
QOR_API const char *QorVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* QOR_H */
