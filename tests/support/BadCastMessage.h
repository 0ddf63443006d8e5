#pragma once
// The message of the boost::bad_any_cast a read raises, so that tests check both that
// the failure is caught as boost::bad_any_cast and that it says "bad cast".
#include <boost/any.hpp>
#include <string>

namespace optionstest {

// what() of the boost::bad_any_cast that `read` raises, or a note that it raised none.
// Any other exception passes through to the test.
template <class Read>
std::string BadCastMessage(Read&& read) {
  try {
    read();
  } catch (const boost::bad_any_cast& error) {
    return error.what();
  }
  return "no boost::bad_any_cast raised";
}

}  // namespace optionstest
