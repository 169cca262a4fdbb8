add_wine_test(detect_test
    SOURCES detect_test.cpp)
