# The update tests run the built updater end to end, read the copy of it
# inside the program, and test the updater's file swap in process.
#
# The tests sign descriptions with a key pair made when the build is set up
# (never one kept in the repository). The updater they run, and the one the
# configurator embeds in them, is a test build that trusts its public half
# besides the maker's keys; the programs of the package never do.
find_program(KESTO_OPENSSL openssl REQUIRED)
set(KESTO_TEST_KEY ${CMAKE_BINARY_DIR}/test-update-key/private.pem)
if(NOT EXISTS ${KESTO_TEST_KEY})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-update-key)
  execute_process(COMMAND ${KESTO_OPENSSL} genpkey -algorithm ed25519 -out ${KESTO_TEST_KEY}
    RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "openssl could not make the tests' update key")
  endif()
endif()
execute_process(COMMAND ${KESTO_OPENSSL} pkey -in ${KESTO_TEST_KEY} -pubout -outform DER
  -out ${CMAKE_BINARY_DIR}/test-update-key/public.der RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "openssl could not read the tests' update key")
endif()
# The DER form ends with the 32 raw bytes of the Ed25519 key.
file(READ ${CMAKE_BINARY_DIR}/test-update-key/public.der KESTO_TEST_KEY_DER HEX)
string(LENGTH "${KESTO_TEST_KEY_DER}" der_length)
math(EXPR raw_start "${der_length} - 64")
string(SUBSTRING "${KESTO_TEST_KEY_DER}" ${raw_start} 64 KESTO_TEST_PUBLIC_KEY)

kesto_add_updater(AutoUpdator_test)
target_compile_definitions(AutoUpdator_test PRIVATE KESTO_TEST_UPDATE_KEY="${KESTO_TEST_PUBLIC_KEY}")
kesto_embed_updater(AutoUpdator_test kesto_updater_test_resource)

if(TARGET update_tests)
  target_link_libraries(update_tests PRIVATE kesto_updater kesto_updater_test_resource)
  target_compile_definitions(update_tests PRIVATE KESTO_UPDATER_PATH="$<TARGET_FILE:AutoUpdator_test>"
    KESTO_TEST_UPDATE_PRIVATE_KEY="${KESTO_TEST_KEY}" KESTO_TEST_UPDATE_PUBLIC_KEY="${KESTO_TEST_PUBLIC_KEY}")
  add_dependencies(update_tests AutoUpdator_test)
endif()

# The About box and the updater's window as PNGs, for looking at them:
#   kesto_update_shots --about FILE --updater FILE   (under xvfb-run -a)
add_executable(kesto_update_shots ${CMAKE_SOURCE_DIR}/tests/update/update_shots_main.cpp)
target_link_libraries(kesto_update_shots PRIVATE kesto kesto_updater)
