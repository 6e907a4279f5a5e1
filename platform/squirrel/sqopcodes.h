#pragma once
// Instruction set of the stack VM. Each instruction is {op, a, b, arg}.

namespace sq {

// Every opcode in order, with what it does; X(name) for each (the dispatch table is made from it).
#define SQ_OPCODES(X) \
    X(OP_NOP) \
    X(OP_LOADNULL) /* push null */ \
    X(OP_LOADBOOL) /* push bool arg */ \
    X(OP_LOADINT) /* push integer arg */ \
    X(OP_LOADFLOAT) /* push float whose bits are arg */ \
    X(OP_LOADK) /* push constant arg */ \
    X(OP_LOADL) /* push local arg */ \
    X(OP_STOREL) /* local arg = top (kept) */ \
    X(OP_STORELP) /* local arg = pop */ \
    X(OP_LOADOUTER) /* push outer arg */ \
    X(OP_STOREOUTER) /* outer arg = top (kept) */ \
    X(OP_LOADROOT) /* push the root table */ \
    X(OP_LOADCONSTS) /* push the const table */ \
    X(OP_GET) /* obj key -> obj[key] */ \
    X(OP_GETK) /* obj -> obj[K[arg]] */ \
    X(OP_SET) /* obj key val -> val */ \
    X(OP_NEWSLOT) /* obj key val -> val (a = 1: keep obj instead, for constructors; a = 2: keep nothing) */ \
    X(OP_DELETE) /* obj key -> old value */ \
    X(OP_GETFREE) /* push the free name K[arg]: this, then root */ \
    X(OP_SETFREE) /* free name K[arg] = top (kept; a = 1: popped) */ \
    X(OP_COMPOUND) /* obj key val -> obj[key] (op a) val, stored, pushed */ \
    X(OP_COMPOUNDFREE) /* val -> free name K[arg] (op a & 0x7f) val, stored, pushed unless a & 0x80 */ \
    X(OP_INCDEC) /* obj key -> incremented by (int)a-1, b=1 postfix result */ \
    X(OP_INCDECFREE) /* free K[arg] incremented by (int)a-1, b=1 postfix result, b=2 no result */ \
    X(OP_INCL) /* local arg incremented by (int)a-1, b=1 postfix */ \
    X(OP_ARITH) /* a b -> a (op a) b   (ops: + - * / % & | ^ << >> >>>) */ \
    X(OP_ADD) X(OP_SUB) X(OP_MUL) X(OP_DIV) X(OP_MOD) \
    X(OP_EQ) X(OP_NE) X(OP_LT) X(OP_LE) X(OP_GT) X(OP_GE) X(OP_CMP3) \
    X(OP_UNM) X(OP_NOT) X(OP_BNOT) X(OP_TYPEOF) X(OP_CLONE) X(OP_INSTANCEOF) X(OP_IN) \
    X(OP_JMP) /* ip += arg */ \
    X(OP_JZ) /* pop; jump if false */ \
    X(OP_JNZ) /* pop; jump if true */ \
    X(OP_AND) /* if top false jump (kept) else pop */ \
    X(OP_OR) /* if top true jump (kept) else pop */ \
    X(OP_CALL) /* fn this args(arg-1) -> result */ \
    X(OP_PREPCALL) /* obj key -> fn obj */ \
    X(OP_PREPCALLK) /* obj -> fn obj   (key K[arg]) */ \
    X(OP_PREPCALLFREE) /* -> fn this   (free name K[arg]) */ \
    X(OP_RETURN) /* pop value, return it */ \
    X(OP_RETURNNULL) \
    X(OP_NEWTABLE) \
    X(OP_NEWARRAY) /* arg = capacity */ \
    X(OP_APPEND) /* arr val -> arr */ \
    X(OP_CLOSURE) /* arg = child prototype; a = 1 when an environment is on the stack */ \
    X(OP_CLASS) /* a = has base (base on stack), b = has attributes -> class; arg = members it declares */ \
    X(OP_NEWMEMBER) /* class key val attrs -> class   (a = static) */ \
    X(OP_POP) \
    X(OP_POPN) /* arg values */ \
    X(OP_DUP) /* duplicates the value arg below the top (0 = top) */ \
    X(OP_SETTOP) /* closes outers and drops everything from local slot arg up */ \
    /* b = first hidden local (container, iterator, key, value); arg = exit jump (a = 1: the jump back to */ \
    /* the body, taken unless done) */ \
    X(OP_FOREACH) \
    X(OP_PUSHTRAP) /* arg = catch target */ \
    X(OP_POPTRAP) /* arg = count */ \
    X(OP_THROW) \
    X(OP_YIELD) /* pop value, suspend the generator */ \
    X(OP_RESUME) /* generator -> value */ \
    X(OP_VARGV) /* push the vargv array of this frame */ \
    X(OP_BASE) /* push the base class of the current method's class (local 0's class) */ \
    X(OP_LOADROOTTHIS) \
    X(OP_TAILCALL) /* as OP_CALL, in `return f(...)`: a script callee takes over this frame */ \
    /* jump by arg unless local (b & 0xfff) <cmp (b >> 12) & 3: < <= > >=> local a; with (b >> 12) & 4 */ \
    /* the sense is turned: jump while it holds */ \
    X(OP_JCMPL) \
    X(OP_JCMPK) /* jump by arg while local (b & 0xfff) <cmp b >> 12> the next word's arg (an integer) */ \
    X(OP_JNULLL) /* jump by arg while local (b & 0xfff) is not null (b >> 12 = 1: while it is null) */ \
    X(OP_GETLL) /* push local a [local b] */ \
    X(OP_GETKL) /* push local b [K[arg]] */ \
    X(OP_LOADL2) /* push local a, then local b */ \
    X(OP_ARITHLGLL) /* push local (arg & 0xffff) (op arg >> 16: + - * /) local a [local b] */ \
    /* a loop's step and test: local (b & 0xfff) += 1 (b & 0x8000: -= 1), then jump by arg while it */ \
    /* <cmp (b >> 12) & 3> local a */ \
    X(OP_FORL) \
    /* as OP_FORL against the next word's arg (an integer) */ \
    X(OP_FORK) \
    X(OP_NEWSLOTK) /* table literal entry: tbl val -> tbl, tbl[K[arg]] = val */ \
    X(OP_JCMP) /* a b -> (popped), jump by arg unless a <cmp a-field: < <= > >=> b */ \
    X(OP_GETKK) /* push K[a][K[arg]] (b: member cache) */

#define SQ_OPCODE_ENUM(name) name,
enum OpCode : unsigned char { SQ_OPCODES(SQ_OPCODE_ENUM) OP_COUNT };
#undef SQ_OPCODE_ENUM

enum ArithOp : unsigned char { AR_ADD, AR_SUB, AR_MUL, AR_DIV, AR_MOD, AR_BAND, AR_BOR, AR_BXOR, AR_SHL, AR_SHR, AR_USHR };

} // namespace sq
