// math library.

#include <cmath>
#include <cstdlib>

#include "platform/squirrel/sqstdcommon.h"
#include "platform/squirrel/sqstdlib.h"

namespace {

// Index 1 on the stack is `this`, so script arguments start at 2. The result stays 0 if the value
// cannot be read as a number.
SQFloat arg(HSQUIRRELVM v, SQInteger i)
{
    SQFloat f = 0;
    sq_getfloat(v, i, &f);
    return f;
}

// The math function is a template argument, so each instance is a plain native function that needs
// no captured data.
template <SQFloat (*F)(SQFloat)>
SQInteger unary(HSQUIRRELVM v)
{
    sq_pushfloat(v, F(arg(v, 2)));
    return 1;
}

// These wrappers have a single signature, which the template parameter above needs; the std
// functions are overloaded.
SQFloat fsqrt(SQFloat x) { return std::sqrt(x); }
SQFloat fsin(SQFloat x) { return std::sin(x); }
SQFloat fcos(SQFloat x) { return std::cos(x); }
SQFloat ftan(SQFloat x) { return std::tan(x); }
SQFloat fasin(SQFloat x) { return std::asin(x); }
SQFloat facos(SQFloat x) { return std::acos(x); }
SQFloat fatan(SQFloat x) { return std::atan(x); }
SQFloat flog(SQFloat x) { return std::log(x); }
SQFloat flog10(SQFloat x) { return std::log10(x); }
SQFloat fexp(SQFloat x) { return std::exp(x); }
SQFloat ffloor(SQFloat x) { return std::floor(x); }
SQFloat fceil(SQFloat x) { return std::ceil(x); }
SQFloat ffabs(SQFloat x) { return std::fabs(x); }

SQInteger math_atan2(HSQUIRRELVM v)
{
    sq_pushfloat(v, std::atan2(arg(v, 2), arg(v, 3)));
    return 1;
}
SQInteger math_pow(HSQUIRRELVM v)
{
    sq_pushfloat(v, std::pow(arg(v, 2), arg(v, 3)));
    return 1;
}
SQInteger math_abs(HSQUIRRELVM v)
{
    SQInteger i = 0;
    sq_getinteger(v, 2, &i);
    // Negating in unsigned arithmetic avoids signed overflow: -5 gives 5, and the most negative
    // integer comes back unchanged.
    sq_pushinteger(v, i < 0 ? static_cast<SQInteger>(0ull - static_cast<SQUnsignedInteger>(i)) : i);
    return 1;
}
SQInteger math_srand(HSQUIRRELVM v)
{
    SQInteger i = 0;
    sq_getinteger(v, 2, &i);
    std::srand(static_cast<unsigned>(i));
    // Returning 0 tells the VM that no value was pushed for the script.
    return 0;
}
SQInteger math_rand(HSQUIRRELVM v)
{
    sq_pushinteger(v, std::rand());
    return 1;
}

void reg(HSQUIRRELVM v, const SQChar* name, SQFUNCTION f, SQInteger n, const SQChar* mask)
{
    sq::registerFunction(v, name, f, n, mask);
}

} // namespace

// Expects the target table on top of the stack and leaves it there. The parameter counts include
// `this`, so 2 means one script argument.
extern "C" SQUIRREL_API SQRESULT sqstd_register_mathlib(HSQUIRRELVM v)
{
    reg(v, L"sqrt", unary<fsqrt>, 2, L".n");
    reg(v, L"sin", unary<fsin>, 2, L".n");
    reg(v, L"cos", unary<fcos>, 2, L".n");
    reg(v, L"tan", unary<ftan>, 2, L".n");
    reg(v, L"asin", unary<fasin>, 2, L".n");
    reg(v, L"acos", unary<facos>, 2, L".n");
    reg(v, L"atan", unary<fatan>, 2, L".n");
    reg(v, L"log", unary<flog>, 2, L".n");
    reg(v, L"log10", unary<flog10>, 2, L".n");
    reg(v, L"exp", unary<fexp>, 2, L".n");
    reg(v, L"floor", unary<ffloor>, 2, L".n");
    reg(v, L"ceil", unary<fceil>, 2, L".n");
    reg(v, L"fabs", unary<ffabs>, 2, L".n");
    reg(v, L"atan2", math_atan2, 3, L".nn");
    reg(v, L"pow", math_pow, 3, L".nn");
    reg(v, L"abs", math_abs, 2, L".n");
    reg(v, L"srand", math_srand, 2, L".n");
    // A count of 1 admits `this` alone, so no type mask is needed.
    reg(v, L"rand", math_rand, 1, nullptr);
    sq_pushstring(v, L"RAND_MAX", -1);
    sq_pushinteger(v, RAND_MAX);
    // The key and value lie above the table, hence -3; both are popped, leaving the table on top
    // for the next entry.
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, L"PI", -1);
    sq_pushfloat(v, 3.14159265358979323846f);
    sq_newslot(v, -3, SQFalse);
    return SQ_OK;
}
