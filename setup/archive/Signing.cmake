# Code signing of the programs and libraries of the program archive.
# Configure with a certificate and its private key to have the build sign:
#   -DKT204_SIGN_CERT=cert.pem -DKT204_SIGN_KEY=key.pem [-DKT204_SIGN_PASSWORD_FILE=pass.txt]
# The key's password, when it has one, is read from the file, never given on
# a command line. Without a certificate nothing is signed.
# The update manager accepts the updates of the certificate the build signs
# with (the product setting "UpdatePublisher" can name others).
include_guard(GLOBAL)

set(KT204_SIGN_CERT "" CACHE FILEPATH "Code-signing certificate (PEM or DER) for the archive's programs")
set(KT204_SIGN_KEY "" CACHE FILEPATH "Private key of the code-signing certificate")
set(KT204_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File holding the private key's password (optional)")

find_program(KT204_OSSLSIGNCODE osslsigncode)
find_program(KT204_OPENSSL openssl)

set(KT204_SIGN_THUMBPRINT "")
if(KT204_SIGN_CERT)
  if(NOT KT204_SIGN_KEY)
    message(FATAL_ERROR "KT204_SIGN_CERT is set but KT204_SIGN_KEY is not")
  endif()
  if(NOT KT204_OSSLSIGNCODE OR NOT KT204_OPENSSL)
    message(FATAL_ERROR "signing needs osslsigncode and openssl")
  endif()
  set(_inform PEM)
  file(READ ${KT204_SIGN_CERT} _head LIMIT 64)
  if(NOT _head MATCHES "-----BEGIN")
    set(_inform DER)
  endif()
  execute_process(COMMAND ${KT204_OPENSSL} x509 -inform ${_inform} -in ${KT204_SIGN_CERT} -noout -fingerprint -sha1
                  OUTPUT_VARIABLE _fingerprint RESULT_VARIABLE _rc)
  # "SHA1 Fingerprint=AB:CD:..." (the label's case differs between versions)
  string(REGEX REPLACE "^[^=]*=" "" _fingerprint "${_fingerprint}")
  string(REGEX REPLACE "[:\n\r ]" "" _fingerprint "${_fingerprint}")
  string(TOUPPER "${_fingerprint}" _fingerprint)
  string(LENGTH "${_fingerprint}" _length)
  if(NOT _rc EQUAL 0 OR NOT _length EQUAL 40 OR NOT _fingerprint MATCHES "^[0-9A-F]+$")
    message(FATAL_ERROR "cannot read the signing certificate ${KT204_SIGN_CERT}")
  endif()
  set(KT204_SIGN_THUMBPRINT "${_fingerprint}")
  message(STATUS "Signing the archive's programs with ${KT204_SIGN_CERT} (${KT204_SIGN_THUMBPRINT})")
endif()
