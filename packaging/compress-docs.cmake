# Run by CPack on the staged files before it builds the Debian package:
# gzips the manual pages and the changelog, as Debian keeps them.  `-n`
# leaves out the file's name and time, so the same files give the same
# package.
file(GLOB_RECURSE docs ${CPACK_TEMPORARY_DIRECTORY}/*)
list(FILTER docs INCLUDE REGEX "/share/man/man[1-9]/[^/]+\\.[1-9]$|/share/doc/[^/]+/changelog$")
foreach(doc IN LISTS docs)
    execute_process(COMMAND gzip -9n ${doc} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
