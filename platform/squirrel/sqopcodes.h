#pragma once
// Instruction set of the stack VM. Each instruction is {op, a, b, arg}.

namespace sq {

enum OpCode : unsigned char {
    OP_NOP,
    OP_LOADNULL,    // push null
    OP_LOADBOOL,    // push bool arg
    OP_LOADINT,     // push integer arg
    OP_LOADFLOAT,   // push float whose bits are arg
    OP_LOADK,       // push constant arg
    OP_LOADL,       // push local arg
    OP_STOREL,      // local arg = top (kept)
    OP_STORELP,     // local arg = pop
    OP_LOADOUTER,   // push outer arg
    OP_STOREOUTER,  // outer arg = top (kept)
    OP_LOADROOT,    // push the root table
    OP_LOADCONSTS,  // push the const table
    OP_GET,         // obj key -> obj[key]
    OP_GETK,        // obj -> obj[K[arg]]
    OP_SET,         // obj key val -> val
    OP_NEWSLOT,     // obj key val -> val (a = 1: keep obj instead, for constructors)
    OP_DELETE,      // obj key -> old value
    OP_GETFREE,     // push the free name K[arg]: this, then root
    OP_SETFREE,     // free name K[arg] = top (kept)
    OP_COMPOUND,    // obj key val -> obj[key] (op a) val, stored, pushed
    OP_COMPOUNDFREE,// val -> free name K[arg] (op a) val, stored, pushed
    OP_INCDEC,      // obj key -> incremented by (int)a-1, b=1 postfix result
    OP_INCDECFREE,  // free K[arg] incremented
    OP_INCL,        // local arg incremented by (int)a-1, b=1 postfix
    OP_ARITH,       // a b -> a (op a) b   (ops: + - * / % & | ^ << >> >>>)
    OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD,
    OP_EQ, OP_NE, OP_LT, OP_LE, OP_GT, OP_GE, OP_CMP3,
    OP_UNM, OP_NOT, OP_BNOT, OP_TYPEOF, OP_CLONE, OP_INSTANCEOF, OP_IN,
    OP_JMP,         // ip += arg
    OP_JZ,          // pop; jump if false
    OP_JNZ,         // pop; jump if true
    OP_AND,         // if top false jump (kept) else pop
    OP_OR,          // if top true jump (kept) else pop
    OP_CALL,        // fn this args(arg-1) -> result
    OP_PREPCALL,    // obj key -> fn obj
    OP_PREPCALLK,   // obj -> fn obj   (key K[arg])
    OP_PREPCALLFREE,// -> fn this   (free name K[arg])
    OP_RETURN,      // pop value, return it
    OP_RETURNNULL,
    OP_NEWTABLE,
    OP_NEWARRAY,    // arg = capacity
    OP_APPEND,      // arr val -> arr
    OP_CLOSURE,     // arg = child prototype; a = 1 when an environment is on the stack
    OP_CLASS,       // a = has base (base on stack), b = has attributes -> class
    OP_NEWMEMBER,   // class key val attrs -> class   (a = static)
    OP_POP,
    OP_POPN,        // arg values
    OP_DUP,         // duplicates the value arg below the top (0 = top)
    OP_SETTOP,      // closes outers and drops everything from local slot arg up
    OP_FOREACH,     // b = first hidden local (container, iterator, key, value); arg = exit jump (a = 1: the
                    // jump back to the body, taken unless done)
    OP_PUSHTRAP,    // arg = catch target
    OP_POPTRAP,     // arg = count
    OP_THROW,
    OP_YIELD,       // pop value, suspend the generator
    OP_RESUME,      // generator -> value
    OP_VARGV,       // push the vargv array of this frame
    OP_BASE,        // push the base class of the current method's class (local 0's class)
    OP_LOADROOTTHIS,
    OP_TAILCALL,    // as OP_CALL, in `return f(...)`: a script callee takes over this frame
    OP_JCMPL,       // jump by arg unless local (b & 0xfff) <cmp (b >> 12) & 3: < <= > >=> local a; with
                    // (b >> 12) & 4 the sense is turned: jump while it holds
    OP_JCMPK,       // jump by arg while local (b & 0xfff) <cmp b >> 12> the next word's arg (an integer)
    OP_JNULLL,      // jump by arg while local (b & 0xfff) is not null (b >> 12 = 1: while it is null)
    OP_GETLL,       // push local a [local b]
    OP_GETKL,       // push local b [K[arg]]
    OP_LOADL2,      // push local a, then local b
};

enum ArithOp : unsigned char { AR_ADD, AR_SUB, AR_MUL, AR_DIV, AR_MOD, AR_BAND, AR_BOR, AR_BXOR, AR_SHL, AR_SHR, AR_USHR };

} // namespace sq
