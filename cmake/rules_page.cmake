# The table's rules page: docs/rules.md made into common/rules.html beside bin/, where the table
# looks for it (its rules panel, the 规则 button), by scripts/make-rules-page with
# Python-Markdown (Debian's python3-markdown). Without it the build goes on without the page,
# and the button says there is none.
set(tg_rules_pythons /usr/bin/python3)
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
  list(APPEND tg_rules_pythons ${Python3_EXECUTABLE})
endif()
set(TG_RULES_PYTHON "")
foreach(python IN LISTS tg_rules_pythons)
  if(EXISTS ${python})
    execute_process(COMMAND ${python} -c "import markdown" RESULT_VARIABLE tg_no_markdown
                    OUTPUT_QUIET ERROR_QUIET)
    if(tg_no_markdown EQUAL 0)
      set(TG_RULES_PYTHON ${python})
      break()
    endif()
  endif()
endforeach()

if(TG_RULES_PYTHON)
  set(TG_RULES_PAGE ${CMAKE_BINARY_DIR}/common/rules.html)
  add_custom_command(
    OUTPUT ${TG_RULES_PAGE}
    COMMAND ${TG_RULES_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/make-rules-page
            ${PROJECT_SOURCE_DIR}/docs/rules.md ${TG_RULES_PAGE}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make-rules-page ${PROJECT_SOURCE_DIR}/docs/rules.md
    COMMENT "Making the table's rules page ${TG_RULES_PAGE} from docs/rules.md"
    VERBATIM)
  add_custom_target(rules_page ALL DEPENDS ${TG_RULES_PAGE})
  # Whoever builds the table gets its rules page too.
  if(TARGET TableGame)
    add_dependencies(TableGame rules_page)
  endif()
else()
  message(NOTICE "no python3 with Python-Markdown: the table's rules page is not made and its "
                 "规则 button shows none (scripts/setup installs python3-markdown)")
endif()
